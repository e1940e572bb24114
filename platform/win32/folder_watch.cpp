// SPDX-License-Identifier: MIT
// Windows: ReadDirectoryChangesW. An entry added, written or renamed in is
// done once it opens for a reader that shares no write access (as the run
// opens its inputs): until then a writer still has it open, and it is
// looked at again a few times a second, but only while such a file waits.
// The reads of changes end on one completion port, which tells which
// folder has changes: there is no limit to the folders watched (a wait on
// their events would take at most 64).
#include "folder_watch.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include "change_reader.h"
#include "failure.h"
#include "polled_folders.h"
#include "polled_versions.h"
#include "process.h"
#include "support.h"
#include "system_errors.h"
#include "watch_ended.h"
#include "watched_entries.h"
#include "watched_tree.h"

namespace morvane {

namespace {

constexpr DWORD kRetryMilliseconds = 250;

// One watched folder: its changes, and for one the watch began with its
// parent's changes of folder names, which tell when the folder itself is
// renamed or removed (a subfolder's parent is watched already).
struct WatchedFolder {
  const Folder* folder = nullptr;
  std::unique_ptr<ChangeReader> changes;  // none once it is gone
  std::unique_ptr<ChangeReader> parent;   // none where the parent cannot be watched
  std::wstring name_in_parent;
  std::vector<std::string> waiting;  // changed, still open for writing
  // The version of each entry last handed over as done: a writer's changes
  // are told in several batches, some after its close, and the version
  // they leave is handed over once.
  std::unordered_map<std::string, FileVersion> handed_over;
};

}  // namespace

// The completion keys: a folder's place, and which of its reads ended.
constexpr ULONG_PTR KeyOf(size_t folder, bool parent) { return (static_cast<ULONG_PTR>(folder) << 1) | (parent ? 1 : 0); }
constexpr size_t FolderOfKey(ULONG_PTR key) { return static_cast<size_t>(key >> 1); }

struct FolderWatch::State {
  HANDLE port = nullptr;
  std::vector<std::unique_ptr<WatchedFolder>> folders;
  FolderWatch::Considered considered;
  bool tells_subfolders = false;
  WatchedTree tree;  // where each folder lies, and what the next Wait returns
  std::optional<PolledFolders> polled;  // set before the first folder is watched

  ~State() {
    folders.clear();  // every read ended before the port goes
    if (port != nullptr) {
      NoLongerWakeWhenEndRequested(port);
      ::CloseHandle(port);
    }
  }

  // The read of changes of folder `i`, started.
  void WatchChanges(size_t i) {
    WatchedFolder& watched = *folders[i];
    const HANDLE directory = OpenInFolder(
        *watched.folder, L"", {.access = FILE_LIST_DIRECTORY, .flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED});
    if (directory == INVALID_HANDLE_VALUE) ThrowLastIoError();
    const DWORD what = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE |
                       (tells_subfolders ? FILE_NOTIFY_CHANGE_DIR_NAME : 0);
    watched.changes = std::make_unique<ChangeReader>(directory, ChangeReader::Changes{what, size_t{64} * 1024},
                                                     ChangeReader::Completion{port, KeyOf(i, false)});
    watched.changes->StartReading();
  }

  // Subfolder `i` and every folder below it are watched no more, and are
  // told gone.
  void Drop(size_t i) {
    tree.Drop(i, [this](size_t place) {
      WatchedFolder& watched = *folders[place];
      watched.changes.reset();  // its read ended; a completion still queued is passed over
      watched.waiting.clear();
      watched.handed_over.clear();
      polled->Drop(place);
    });
  }

  // Polls folder `i` too where every folder is, or it lies on a network
  // drive (a mapped drive, a UNC path), whose changes made by other
  // machines may never be told.
  void PollIfNeeded(size_t i) {
    const Folder& folder = *folders[i]->folder;
    if (polled->polls_every_folder()) return polled->Add(i, folder, {});
    if (NamingFailures(folder.path(), kWatchStep, [&] { return OnANetworkDrive(folder); }, StepOf::kFolder)) {
      polled->Add(i, folder, "network drive");
    }
  }

  // A look at the polled folders, where one is due: a folder gone is told
  // as the changes would tell it, then what changed in the others.
  void LookAtPolled() {
    for (const size_t i : polled->LookDue()) {
      WatchedFolder& watched = *folders[i];
      if (!watched.changes || !polled->Polls(i)) continue;
      if (tree.IsSubfolder(i)) {
        if (!InPlace({*watched.folder, *folders[tree.ParentOf(i)]->folder, tree.NameOf(i)})) {
          Drop(i);
          continue;
        }
      } else {
        ThrowIfGone(*watched.folder);
      }
      polled->Look(i, *watched.folder, tree, [this](size_t place, const std::string& name) {
        return !WriterStateOf(*folders[place]->folder, name).done;
      });
    }
  }

  // What the ended reads of folder `i` tell.
  void Take(size_t i) {
    WatchedFolder& watched = *folders[i];
    if (!watched.changes) return;  // gone
    DWORD got = 0;
    DWORD error = ERROR_SUCCESS;
    // A folder renamed or removed in the parent: this one, or another.
    // The parent's change tells which of the two befell this one (Wine
    // gives a removed folder's handle no sign of it); where changes were
    // lost, its path does.
    if (watched.parent && watched.parent->Ended(got, error)) {
      if (error != ERROR_SUCCESS || got == 0) ThrowIfGone(*watched.folder);
      for (size_t at = 0; error == ERROR_SUCCESS && got > 0;) {
        const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(watched.parent->changes() + at);
        const std::wstring_view name(record->FileName, record->FileNameLength / sizeof(WCHAR));
        if (CaseBlindName(Utf8(name)) == CaseBlindName(Utf8(watched.name_in_parent))) {
          if (record->Action == FILE_ACTION_RENAMED_OLD_NAME) {
            ThrowWatchEnded(watched.folder->path(), kWatchedFolderMovedMessage);
          }
          if (record->Action == FILE_ACTION_REMOVED) {
            ThrowWatchEnded(watched.folder->path(), kWatchedFolderRemovedMessage);
          }
        }
        if (record->NextEntryOffset == 0) break;
        at += record->NextEntryOffset;
      }
      watched.parent->StartReading();
    }
    if (!watched.changes->Ended(got, error)) return;
    // More changes than the buffer held come back as none at all, or
    // (under Wine) as the error that says to list the folder again.
    bool overflowed = false;
    if (error != ERROR_SUCCESS) {
      if (error != ERROR_NOTIFY_ENUM_DIR) {
        // The folder is gone (removed): its handle's read ends. A subfolder
        // gone is no longer this tree's.
        if (tree.IsSubfolder(i)) return Drop(i);
        ThrowIfGone(*watched.folder);
        throw IoError(static_cast<int>(error));
      }
      overflowed = true;
    }
    if (overflowed || got == 0) {
      tree.ChangesOf(i).rescan = true;
      watched.waiting.clear();
      // A subfolder no longer in its place (its move or removal lost too)
      // is gone.
      for (const auto& [name, child] : tree.SubfoldersOf(i)) {
        if (!InPlace({*folders[child]->folder, *watched.folder, name})) Drop(child);
      }
    } else {
      for (size_t at = 0;;) {
        const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(watched.changes->changes() + at);
        std::string name = Utf8(std::wstring_view(record->FileName, record->FileNameLength / sizeof(WCHAR)));
        if (record->Action == FILE_ACTION_REMOVED || record->Action == FILE_ACTION_RENAMED_OLD_NAME) {
          watched.handed_over.erase(name);
          if (const auto below = tree.SubfolderOf(i, name)) Drop(*below);
        } else if (record->Action == FILE_ACTION_ADDED || record->Action == FILE_ACTION_MODIFIED ||
                   record->Action == FILE_ACTION_RENAMED_NEW_NAME) {
          if (tells_subfolders && record->Action != FILE_ACTION_MODIFIED && IsFolder(*watched.folder, name)) {
            std::vector<std::string>& came = tree.ChangesOf(i).subfolders_came;
            if (std::find(came.begin(), came.end(), name) == came.end()) came.push_back(std::move(name));
          } else if (std::find(watched.waiting.begin(), watched.waiting.end(), name) == watched.waiting.end()) {
            watched.waiting.push_back(std::move(name));
          }
        }
        if (record->NextEntryOffset == 0) break;
        at += record->NextEntryOffset;
      }
    }
    watched.changes->StartReading();
  }

  // Each waiting entry of folder `i` that its writer is done with, in the
  // order they changed.
  void TakeDone(size_t i) {
    WatchedFolder& watched = *folders[i];
    std::vector<std::string> still_waiting;
    for (std::string& name : watched.waiting) {
      if (!considered(name) || IsFolder(*watched.folder, name)) continue;
      const WriterState writer = WriterStateOf(*watched.folder, name);
      if (!writer.done) {
        still_waiting.push_back(std::move(name));
      } else if (!writer.version) {
        tree.ChangesOf(i).done.push_back(std::move(name));
      } else if (const auto [handed, first] = watched.handed_over.try_emplace(name, *writer.version);
                 first || handed->second != *writer.version) {
        handed->second = *writer.version;
        polled->Told(i, *watched.folder, name);
        tree.ChangesOf(i).done.push_back(std::move(name));
      }
    }
    watched.waiting = std::move(still_waiting);
  }
};

FolderWatch::FolderWatch(const std::vector<const Folder*>& folders, Considered considered, Subfolders subfolders,
                         Polling polling)
    : state_(std::make_unique<State>()) {
  state_->polled.emplace(polling, considered, subfolders == Subfolders::kTold);
  state_->considered = std::move(considered);
  state_->tells_subfolders = subfolders == Subfolders::kTold;
  state_->port = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  if (state_->port == nullptr) ThrowLastIoError();
  WakeWhenEndRequested(state_->port);
  for (const Folder* folder : folders) {
    auto watched = std::make_unique<WatchedFolder>();
    watched->folder = folder;
    state_->folders.push_back(std::move(watched));
    state_->tree.AddFolder();
    state_->WatchChanges(state_->folders.size() - 1);
    state_->PollIfNeeded(state_->folders.size() - 1);
  }
  // The parents (a drive's root has none; one that cannot be listed is
  // not watched).
  for (size_t i = 0; i < state_->folders.size(); ++i) {
    WatchedFolder& watched = *state_->folders[i];
    const std::wstring path = WideFromUtf8(FolderAccess::SystemPathOf(*watched.folder));
    // The last separator before the folder's name (a trailing one aside),
    // never one of the prefix's before the drive: the drive's own is at 6.
    const size_t separator = path.find_last_of(L'\\', path.size() > 1 ? path.size() - 2 : 0);
    constexpr size_t kDriveSeparator = 6;
    if (separator == std::wstring::npos || (path.starts_with(L"\\\\?\\") && separator < kDriveSeparator)) continue;
    const HANDLE parent = ::CreateFileW(path.substr(0, separator + 1).c_str(), FILE_LIST_DIRECTORY,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (parent == INVALID_HANDLE_VALUE) continue;
    watched.parent = std::make_unique<ChangeReader>(parent, ChangeReader::Changes{FILE_NOTIFY_CHANGE_DIR_NAME, 4096},
                                                    ChangeReader::Completion{state_->port, KeyOf(i, true)});
    watched.name_in_parent = path.substr(separator + 1);
    if (watched.name_in_parent.ends_with(L'\\')) watched.name_in_parent.pop_back();
    watched.parent->StartReading();
  }
}

FolderWatch::~FolderWatch() = default;

size_t FolderWatch::AddSubfolder(const Subfolder& subfolder) {
  State& state = *state_;
  auto watched = std::make_unique<WatchedFolder>();
  watched->folder = subfolder.folder;
  state.folders.push_back(std::move(watched));
  state.tree.AddSubfolder(subfolder.parent, subfolder.name);
  const size_t i = state.folders.size() - 1;
  try {
    state.WatchChanges(i);
  } catch (...) {
    state.folders.pop_back();  // not watched: its place is the next one's
    state.tree.RemoveLast();
    throw;
  }
  state.PollIfNeeded(i);
  return i;
}

std::optional<std::string> FolderWatch::PolledBecause(size_t place) const { return state_->polled->Because(place); }
std::chrono::milliseconds FolderWatch::PollInterval() const { return state_->polled->interval(); }

std::vector<FolderChanges> FolderWatch::Wait() {
  State& state = *state_;
  while (!state.tree.HasChanges()) {
    ThrowIfEndRequested();
    state.LookAtPolled();
    if (state.tree.HasChanges()) break;
    std::set<size_t> woken;
    for (size_t i = 0; i < state.folders.size(); ++i) {
      if (!state.folders[i]->waiting.empty()) woken.insert(i);
    }
    // Blocks until a read ends, or a waiting file is due to be looked at
    // again; then takes every read that ended meanwhile.
    DWORD timeout = woken.empty() ? INFINITE : kRetryMilliseconds;
    timeout = static_cast<DWORD>(SoonerTimeout(static_cast<int>(timeout), state.polled->MillisecondsToNextLook()));
    for (;;) {
      DWORD got = 0;
      ULONG_PTR key = 0;
      OVERLAPPED* ended = nullptr;
      if (!::GetQueuedCompletionStatus(state.port, &got, &key, &ended, timeout) && ended == nullptr) {
        if (::GetLastError() == WAIT_TIMEOUT) break;
        ThrowLastIoError();
      }
      // A read that ended with a failure is queued too: its folder tells.
      if (FolderOfKey(key) < state.folders.size()) woken.insert(FolderOfKey(key));
      timeout = 0;
    }
    ThrowIfEndRequested();
    for (const size_t i : woken) {
      state.Take(i);
      if (state.folders[i]->changes) state.TakeDone(i);
    }
  }
  return state.tree.TakeChanges();
}

}  // namespace morvane
