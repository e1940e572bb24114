// SPDX-License-Identifier: MIT
// Windows: ReadDirectoryChangesW. An entry added, written or renamed in is
// done once it opens for a reader that shares no write access (as the run
// opens its inputs): until then a writer still has it open, and it is
// looked at again a few times a second, but only while such a file waits.
#include "folder_watch.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>

#include "failure.h"
#include "support.h"
#include "system_errors.h"
#include "watch_ended.h"

namespace morvane {

namespace {

constexpr DWORD kRetryMilliseconds = 250;

// Which version of a file an entry holds: the file, its size and when it
// was last written.
struct FileVersion {
  uint64_t file = 0;
  uint64_t size = 0;
  uint64_t written = 0;
  bool operator==(const FileVersion&) const = default;
};

// One folder's directory handle and its read of changes under way.
struct WatchedFolder {
  const Folder* folder = nullptr;
  HANDLE directory = INVALID_HANDLE_VALUE;
  OVERLAPPED overlapped{};
  alignas(DWORD) char buffer[64 * 1024];
  std::vector<std::string> waiting;  // changed, still open for writing
  // The version of each entry last handed over as done: a writer's changes
  // are told in several batches, some after its close, and the version
  // they leave is handed over once.
  std::unordered_map<std::string, FileVersion> handed_over;

  ~WatchedFolder() {
    if (directory != INVALID_HANDLE_VALUE) {
      ::CancelIoEx(directory, &overlapped);
      DWORD ignored = 0;
      ::GetOverlappedResult(directory, &overlapped, &ignored, TRUE);
      ::CloseHandle(directory);
    }
    if (overlapped.hEvent != nullptr) ::CloseHandle(overlapped.hEvent);
  }

  void StartReading() {
    constexpr DWORD kWhat = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;
    if (!::ReadDirectoryChangesW(directory, buffer, sizeof buffer, FALSE, kWhat, nullptr, &overlapped, nullptr)) {
      ThrowLastIoError();
    }
  }
};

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
  WriterState state{true, std::nullopt};
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileInformationByHandle(file, &information)) {
    state.version = FileVersion{(uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow,
                                (uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow,
                                (uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                                    information.ftLastWriteTime.dwLowDateTime};
  }
  ::CloseHandle(file);
  return state;
}

bool IsFolder(const Folder& folder, const std::string& disk_name) {
  const FoundEntry entry = FindEntry(folder, WideFromUtf8(disk_name));
  return entry.found && (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

struct FolderWatch::State {
  std::vector<std::unique_ptr<WatchedFolder>> folders;
  FolderWatch::Considered considered;
};

FolderWatch::FolderWatch(const std::vector<const Folder*>& folders, Considered considered)
    : state_(std::make_unique<State>()) {
  state_->considered = std::move(considered);
  for (const Folder* folder : folders) {
    auto watched = std::make_unique<WatchedFolder>();
    watched->folder = folder;
    watched->overlapped.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (watched->overlapped.hEvent == nullptr) ThrowLastIoError();
    watched->directory = OpenInFolder(
        *folder, L"",
        {.access = FILE_LIST_DIRECTORY, .flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED});
    if (watched->directory == INVALID_HANDLE_VALUE) ThrowLastIoError();
    watched->StartReading();
    state_->folders.push_back(std::move(watched));
  }
}

FolderWatch::~FolderWatch() = default;

std::vector<FolderChanges> FolderWatch::Wait() {
  std::vector<HANDLE> events;
  for (const auto& watched : state_->folders) events.push_back(watched->overlapped.hEvent);
  for (;;) {
    const bool waiting = std::any_of(state_->folders.begin(), state_->folders.end(),
                                     [](const auto& watched) { return !watched->waiting.empty(); });
    const DWORD woke = ::WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE,
                                                waiting ? kRetryMilliseconds : INFINITE);
    if (woke == WAIT_FAILED) ThrowLastIoError();
    std::vector<FolderChanges> result;
    for (size_t i = 0; i < state_->folders.size(); ++i) {
      WatchedFolder& watched = *state_->folders[i];
      FolderChanges changes;
      changes.folder = i;
      if (::WaitForSingleObject(watched.overlapped.hEvent, 0) == WAIT_OBJECT_0) {
        DWORD got = 0;
        // More changes than the buffer held come back as none at all, or
        // (under Wine) as the error that says to list the folder again.
        bool overflowed = false;
        if (!::GetOverlappedResult(watched.directory, &watched.overlapped, &got, FALSE)) {
          const DWORD error = ::GetLastError();
          if (error != ERROR_NOTIFY_ENUM_DIR) {
            // The folder is gone (removed): its handle's read ends.
            if (::GetFileAttributesW(WideFromUtf8(FolderAccess::SystemPathOf(*watched.folder)).c_str()) == INVALID_FILE_ATTRIBUTES) {
              ThrowWatchEnded(watched.folder->path(), kWatchedFolderRemovedMessage);
            }
            throw IoError(static_cast<int>(error));
          }
          overflowed = true;
        }
        ::ResetEvent(watched.overlapped.hEvent);
        if (overflowed || got == 0) {
          changes.rescan = true;
          watched.waiting.clear();
        } else {
          for (size_t at = 0;;) {
            const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(watched.buffer + at);
            std::string name = Utf8(std::wstring_view(record->FileName, record->FileNameLength / sizeof(WCHAR)));
            if (record->Action == FILE_ACTION_REMOVED || record->Action == FILE_ACTION_RENAMED_OLD_NAME) {
              watched.handed_over.erase(name);
            } else if (record->Action == FILE_ACTION_ADDED || record->Action == FILE_ACTION_MODIFIED ||
                       record->Action == FILE_ACTION_RENAMED_NEW_NAME) {
              if (std::find(watched.waiting.begin(), watched.waiting.end(), name) == watched.waiting.end()) {
                watched.waiting.push_back(std::move(name));
              }
            }
            if (record->NextEntryOffset == 0) break;
            at += record->NextEntryOffset;
          }
        }
        watched.StartReading();
      }
      // Each waiting entry that its writer is done with, in the order they
      // changed.
      std::vector<std::string> still_waiting;
      for (std::string& name : watched.waiting) {
        if (!state_->considered(name) || IsFolder(*watched.folder, name)) continue;
        const WriterState writer = WriterStateOf(*watched.folder, name);
        if (!writer.done) {
          still_waiting.push_back(std::move(name));
        } else if (!writer.version) {
          changes.done.push_back(std::move(name));
        } else if (const auto [handed, first] = watched.handed_over.try_emplace(name, *writer.version);
                   first || handed->second != *writer.version) {
          handed->second = *writer.version;
          changes.done.push_back(std::move(name));
        }
      }
      watched.waiting = std::move(still_waiting);
      if (changes.rescan || !changes.done.empty()) result.push_back(std::move(changes));
    }
    if (!result.empty()) return result;
  }
}

}  // namespace morvane
