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

#include "change_reader.h"
#include "failure.h"
#include "process.h"
#include "support.h"
#include "system_errors.h"
#include "watch_ended.h"
#include "watched_entries.h"
#include "watch_decisions.h"
#include "watched_looks.h"

namespace morvane {

namespace {

// One watched folder: its changes, and for one the watch began with its
// parent's changes of folder names, which tell when the folder itself is
// renamed or removed (a subfolder's parent is watched already).
struct WatchedFolder {
  const Folder* folder = nullptr;
  std::unique_ptr<ChangeReader> changes;  // none once it is gone
  std::unique_ptr<ChangeReader> parent;   // none where the parent cannot be watched
  std::wstring name_in_parent;
};

}  // namespace

// The completion keys: a folder's place, and which of its reads ended.
constexpr ULONG_PTR KeyOf(size_t folder, bool parent) { return (static_cast<ULONG_PTR>(folder) << 1) | (parent ? 1 : 0); }
constexpr size_t FolderOfKey(ULONG_PTR key) { return static_cast<size_t>(key >> 1); }

struct FolderWatch::State final : WatchedSystem {
  HANDLE port = nullptr;
  std::vector<std::unique_ptr<WatchedFolder>> folders;
  bool polls_every_folder = false;
  // What the changes mean: which files are done, which folders come and go.
  std::optional<WatchDecisions> decisions;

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
                       (decisions->rules().tells_subfolders ? FILE_NOTIFY_CHANGE_DIR_NAME : 0);
    watched.changes = std::make_unique<ChangeReader>(directory, ChangeReader::Changes{what, size_t{64} * 1024},
                                                     ChangeReader::Completion{port, KeyOf(i, false)});
    watched.changes->StartReading();
  }

  // Polls folder `i` too where every folder is, or it lies on a network
  // drive (a mapped drive, a UNC path), whose changes made by other
  // machines may never be told.
  void PollIfNeeded(size_t i) {
    const Folder& folder = *folders[i]->folder;
    if (polls_every_folder) return decisions->Poll(i, {});
    if (NamingFailures(folder.path(), kWatchStep, [&] { return OnANetworkDrive(folder); }, StepOf::kFolder)) {
      decisions->Poll(i, "network drive");
    }
  }

  // What the decisions ask.
  WriterCheck CheckWriters(size_t place, const std::string& name) override {
    const WriterState writer = WriterStateOf(*folders[place]->folder, name);
    if (!writer.done) return {WriterCheck::Writers::kSome, std::nullopt};
    return {WriterCheck::Writers::kNone, writer.version};
  }
  bool InPlace(size_t place) override {
    return morvane::InPlace(
        {*folders[place]->folder, *folders[decisions->ParentOf(place)]->folder, decisions->NameOf(place)});
  }
  void ThrowIfGone(size_t place, std::optional<std::string_view>) override { morvane::ThrowIfGone(*folders[place]->folder); }
  Look LookAt(size_t place) override { return LookAtFolder(*folders[place]->folder, decisions->rules()); }
  std::optional<FileVersion> VersionOf(size_t place, const std::string& name) override {
    return VersionInFolder(*folders[place]->folder, name);
  }
  void EndWatch(size_t place) override {
    folders[place]->changes.reset();  // its read ended; a completion still queued is passed over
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
      if (error != ERROR_SUCCESS || got == 0) decisions->PathMayLeadElsewhere(i, std::nullopt);
      for (size_t at = 0; error == ERROR_SUCCESS && got > 0;) {
        const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(watched.parent->changes() + at);
        const std::wstring_view name(record->FileName, record->FileNameLength / sizeof(WCHAR));
        if (CaseBlindName(Utf8(name)) == CaseBlindName(Utf8(watched.name_in_parent))) {
          if (record->Action == FILE_ACTION_RENAMED_OLD_NAME) decisions->FolderEnded(i, kWatchedFolderMovedMessage);
          if (record->Action == FILE_ACTION_REMOVED) decisions->FolderEnded(i, kWatchedFolderRemovedMessage);
        }
        if (record->NextEntryOffset == 0) break;
        at += record->NextEntryOffset;
      }
      watched.parent->StartReading();
    }
    if (!watched.changes->Ended(got, error)) return;
    // A folder the watch began with, moved away behind its path (a folder
    // above it moved, or the folder a drive stands for): its changes still
    // come, from wherever it is now, and no longer belong to the path.
    decisions->PathMayLeadElsewhere(i, kWatchedFolderMovedMessage);
    if (error != ERROR_SUCCESS && error != ERROR_NOTIFY_ENUM_DIR) {
      // The folder is gone (removed): its handle's read ends. A subfolder
      // gone is no longer this tree's.
      if (decisions->IsSubfolder(i)) return decisions->FolderEnded(i, kWatchedFolderRemovedMessage);
      decisions->PathMayLeadElsewhere(i, std::nullopt);
      throw IoError(static_cast<int>(error));
    }
    // More changes than the buffer held come back as none at all, or
    // (under Wine) as the error that says to list the folder again.
    if (error == ERROR_NOTIFY_ENUM_DIR || got == 0) {
      decisions->ChangesLost(i);
    } else {
      // The entries changed, each looked at once, in the order they
      // changed, once the whole batch is read: a writer's many writes are
      // told as many changes.
      std::vector<std::string> changed;
      for (size_t at = 0;;) {
        const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(watched.changes->changes() + at);
        std::string name = Utf8(std::wstring_view(record->FileName, record->FileNameLength / sizeof(WCHAR)));
        if (record->Action == FILE_ACTION_REMOVED || record->Action == FILE_ACTION_RENAMED_OLD_NAME) {
          decisions->EntryLeft(i, name);
        } else if (record->Action == FILE_ACTION_ADDED || record->Action == FILE_ACTION_MODIFIED ||
                   record->Action == FILE_ACTION_RENAMED_NEW_NAME) {
          if (decisions->rules().tells_subfolders && record->Action != FILE_ACTION_MODIFIED &&
              IsFolder(*watched.folder, name)) {
            decisions->SubfolderCame(i, name);
          } else if (std::find(changed.begin(), changed.end(), name) == changed.end()) {
            changed.push_back(std::move(name));
          }
        }
        if (record->NextEntryOffset == 0) break;
        at += record->NextEntryOffset;
      }
      for (const std::string& name : changed) {
        if (decisions->rules().considered(name) && !IsFolder(*watched.folder, name)) {
          decisions->EntryChanged(i, name, WatchDecisions::Arrival::kWritten);
        }
      }
    }
    if (watched.changes) watched.changes->StartReading();
  }
};

FolderWatch::FolderWatch(const std::vector<const Folder*>& folders, Considered considered, Subfolders subfolders,
                         Polling polling)
    : state_(std::make_unique<State>()) {
  State& state = *state_;
  // A file still open for writing is looked at again a few times a second,
  // but only while such a file waits: no change tells its writer's close.
  constexpr WriterChecks kWriterChecks{std::chrono::milliseconds(250), std::chrono::milliseconds(250)};
  state.polls_every_folder = polling.every.has_value();
  state.decisions.emplace(RulesOf(std::move(considered), subfolders, polling, kWriterChecks), state,
                          [] { return std::chrono::steady_clock::now(); });
  state.port = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  if (state.port == nullptr) ThrowLastIoError();
  WakeWhenEndRequested(state.port);
  for (const Folder* folder : folders) {
    auto watched = std::make_unique<WatchedFolder>();
    watched->folder = folder;
    state.folders.push_back(std::move(watched));
    state.decisions->AddFolder(folder->path());
    state.WatchChanges(state.folders.size() - 1);
    state.PollIfNeeded(state.folders.size() - 1);
  }
  // The parents (a drive's root has none; one that cannot be listed is
  // not watched).
  for (size_t i = 0; i < state.folders.size(); ++i) {
    WatchedFolder& watched = *state.folders[i];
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
                                                    ChangeReader::Completion{state.port, KeyOf(i, true)});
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
  state.decisions->AddSubfolder(subfolder.parent, subfolder.name);
  const size_t i = state.folders.size() - 1;
  try {
    state.WatchChanges(i);
  } catch (...) {
    state.folders.pop_back();  // not watched: its place is the next one's
    state.decisions->RemoveLast();
    throw;
  }
  state.PollIfNeeded(i);
  return i;
}

const WatchDecisions& DecisionsOf(const FolderWatch::State& state) { return *state.decisions; }

std::vector<FolderChanges> FolderWatch::Wait() {
  State& state = *state_;
  while (!state.decisions->HasChanges()) {
    ThrowIfEndRequested();
    state.decisions->TakeDue();
    if (state.decisions->HasChanges()) break;
    // Blocks until a read ends, or something is due (a file with a writer
    // to look at again, a look at the polled folders); then takes every
    // read that ended meanwhile.
    const int due = state.decisions->MillisecondsToNextDue();
    DWORD timeout = due < 0 ? INFINITE : static_cast<DWORD>(due);
    std::set<size_t> woken;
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
    for (const size_t i : woken) state.Take(i);
  }
  return state.decisions->TakeChanges();
}

}  // namespace morvane
