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

#include "failure.h"
#include "polled_folders.h"
#include "polled_versions.h"
#include "process.h"
#include "support.h"
#include "system_errors.h"
#include "watch_ended.h"
#include "watched_tree.h"

namespace morvane {

namespace {

constexpr DWORD kRetryMilliseconds = 250;

// A directory's handle and its read of changes under way.
class ChangeReader {
 public:
  // What is read: the FILE_NOTIFY_CHANGE_* flags, and how many bytes of
  // changes one read holds before they are lost.
  struct Changes {
    DWORD what;
    size_t buffer_size;
  };
  // Each read's end is also queued on `port` under `key`.
  struct Completion {
    HANDLE port;
    ULONG_PTR key;
  };
  ChangeReader(HANDLE directory, Changes changes, Completion completion)
      : directory_(directory), what_(changes.what), buffer_(changes.buffer_size / sizeof(DWORD)) {
    overlapped_.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (overlapped_.hEvent == nullptr || ::CreateIoCompletionPort(directory_, completion.port, completion.key, 0) == nullptr) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(directory_);
      if (overlapped_.hEvent != nullptr) ::CloseHandle(overlapped_.hEvent);
      throw IoError(static_cast<int>(error));
    }
  }
  ChangeReader(const ChangeReader&) = delete;
  ChangeReader& operator=(const ChangeReader&) = delete;
  ~ChangeReader() {
    if (reading_) {
      ::CancelIoEx(directory_, &overlapped_);
      DWORD ignored = 0;
      ::GetOverlappedResult(directory_, &overlapped_, &ignored, TRUE);
    }
    ::CloseHandle(directory_);
    ::CloseHandle(overlapped_.hEvent);
  }

  HANDLE event() const { return overlapped_.hEvent; }
  const char* changes() const { return reinterpret_cast<const char*>(buffer_.data()); }

  void StartReading() {
    const auto size = static_cast<DWORD>(buffer_.size() * sizeof(DWORD));
    if (!::ReadDirectoryChangesW(directory_, buffer_.data(), size, FALSE, what_, nullptr, &overlapped_, nullptr)) {
      ThrowLastIoError();
    }
    reading_ = true;
  }
  // Whether a read has ended; `got`: the bytes of changes it gave, and
  // `error` its failure (ERROR_SUCCESS if none). The next read is the
  // caller's to start.
  bool Ended(DWORD& got, DWORD& error) {
    if (::WaitForSingleObject(overlapped_.hEvent, 0) != WAIT_OBJECT_0) return false;
    got = 0;
    error = ::GetOverlappedResult(directory_, &overlapped_, &got, FALSE) ? ERROR_SUCCESS : ::GetLastError();
    ::ResetEvent(overlapped_.hEvent);
    reading_ = false;
    return true;
  }

 private:
  HANDLE directory_;
  DWORD what_;
  std::vector<DWORD> buffer_;  // DWORD-aligned, as the changes must be
  OVERLAPPED overlapped_{};
  bool reading_ = false;
};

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

// Whether the two handles are of one file.
bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION a_information{};
  BY_HANDLE_FILE_INFORMATION b_information{};
  return ::GetFileInformationByHandle(a, &a_information) && ::GetFileInformationByHandle(b, &b_information) &&
         a_information.dwVolumeSerialNumber == b_information.dwVolumeSerialNumber &&
         a_information.nFileIndexHigh == b_information.nFileIndexHigh &&
         a_information.nFileIndexLow == b_information.nFileIndexLow;
}

// Whether a subfolder held open is still the entry of its name in its
// parent.
struct SubfolderPlace {
  const Folder& held;
  const Folder& parent;
  const std::string& name;
};
bool InPlace(const SubfolderPlace& place) {
  const Folder& held = place.held;
  const HANDLE entry = OpenInFolder(place.parent, WideFromUtf8(place.name),
                                    {.access = FILE_READ_ATTRIBUTES,
                                     .flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT});
  if (entry == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;  // not to be looked at: taken as there
  }
  const bool same = SameFile(entry, HandleOf(held));
  ::CloseHandle(entry);
  return same;
}

// Throws when the folder is no longer where its path is: removed, or moved
// or renamed away (what arrives under that path then is another folder's).
void ThrowIfGone(const Folder& folder) {
  const HANDLE at_path = ::CreateFileW(WideFromUtf8(FolderAccess::SystemPathOf(folder)).c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  bool here = false;
  if (at_path != INVALID_HANDLE_VALUE) {
    here = SameFile(at_path, HandleOf(folder));
    ::CloseHandle(at_path);
  }
  if (here) return;
  ThrowWatchEnded(folder.path(), FolderWasRemoved(folder) ? kWatchedFolderRemovedMessage : kWatchedFolderMovedMessage);
}

// Whether a writer is done with the entry: it opens without sharing write
// access; then, which version it holds. An entry that is gone, or will not
// open for another reason, is done too, in no version: the run that reads
// it tells why.
struct WriterState {
  bool done = false;
  std::optional<FileVersion> version;
};
WriterState WriterStateOf(const Folder& folder, const std::string& disk_name) {
  const HANDLE file =
      OpenInFolder(folder, WideFromUtf8(disk_name), {.access = GENERIC_READ, .share = FILE_SHARE_READ});
  if (file == INVALID_HANDLE_VALUE) return {::GetLastError() != ERROR_SHARING_VIOLATION, std::nullopt};
  const std::unique_ptr<void, BOOL (*)(HANDLE)> closer(file, ::CloseHandle);
  return {true, VersionOf(StatusThrough(file))};
}

// Whether the folder lies on a network drive: a UNC path, or a drive the
// system calls remote (a mapped network share).
bool OnANetworkDrive(const Folder& folder) {
  const std::wstring path = WideFromUtf8(FolderAccess::SystemPathOf(folder));
  if (path.starts_with(L"\\\\?\\UNC\\") || (path.starts_with(L"\\\\") && !path.starts_with(L"\\\\?\\"))) return true;
  std::wstring volume(path.size() + 2, L'\0');
  if (!::GetVolumePathNameW(path.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) ThrowLastIoError();
  volume.resize(std::wcslen(volume.c_str()));
  // A drive's root as "X:\", without the long-path prefix, which Wine's
  // GetDriveTypeW does not take (it calls every such root a fixed drive).
  if (volume.starts_with(L"\\\\?\\") && volume.size() == 7 && volume[5] == L':') volume.erase(0, 4);
  return ::GetDriveTypeW(volume.c_str()) == DRIVE_REMOTE;
}

bool IsFolder(const Folder& folder, const std::string& disk_name) {
  const FoundEntry entry = FindEntry(folder, WideFromUtf8(disk_name));
  return entry.found && (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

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
    NamingFailures(folder.path(), kWatchStep, [&] {
      if (polled->polls_every_folder()) return polled->Add(i, folder, {});
      if (OnANetworkDrive(folder)) polled->Add(i, folder, "network drive");
    }, StepOf::kFolder);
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
      NamingFailures(watched.folder->path(), kWatchStep, [&] {
        polled->Look(i, *watched.folder, tree, [this](size_t place, const std::string& name) {
          return !WriterStateOf(*folders[place]->folder, name).done;
        });
      }, StepOf::kFolder);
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
        if (polled->Polls(i)) polled->Told(i, *watched.folder, name);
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
    if (const int look = state.polled->MillisecondsToNextLook(); look >= 0) {
      timeout = std::min(timeout, static_cast<DWORD>(look));
    }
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
