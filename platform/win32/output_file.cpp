// SPDX-License-Identifier: MIT
// Outputs on Windows: a hidden file with a pending delete, renamed through
// its handle over its target once it is complete.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "background_writer.h"
#include "failure.h"
#include "file_attributes.h"
#include "folder.h"
#include "output_file.h"
#include "output_file_hooks.h"
#include "platform_testing.h"
#include "support.h"
#include "system_errors.h"
#include "temporary_names.h"

namespace morvane {

namespace {

std::wstring NextTemporaryName() {
  static std::atomic<unsigned> counter{0};
  return WideFromUtf8(TemporaryNameOf(::GetCurrentProcessId(), counter.fetch_add(1)));
}

FoundEntry ReplacedEntry(const Folder& folder, const std::string& target) {
  const std::wstring wide = WideFromUtf8(target);
  FoundEntry entry = FindEntry(folder, wide);
  if (!entry.found) return entry;
  if (UpperCaseAsTheFileSystem(entry.long_name) != UpperCaseAsTheFileSystem(wide)) {
    throw Failure("\"" + target + "\" is the short name of \"" + Utf8(entry.long_name) + "\", which is not replaced");
  }
  // A link (any reparse point) is replaced itself, whatever it points to.
  const bool link = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (!link && (entry.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    throw IoError(ERROR_ACCESS_DENIED);
  }
  return entry;
}

// Removes a link to a folder (a junction, a directory symbolic link)
// through a handle on the link itself, never the folder it points to. Where
// the system opens the folder instead (Wine 8 follows the link, and its
// delete would remove the folder), the handle shows no reparse point and the
// link is refused, untouched.
void RemoveFolderLink(const Folder& folder, std::wstring_view name) {
  const HANDLE link = OpenInFolder(folder, name,
                                   {.access = DELETE | FILE_READ_ATTRIBUTES,
                                    .flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS});
  if (link == INVALID_HANDLE_VALUE) ThrowLastIoError();
  const std::unique_ptr<void, BOOL (*)(HANDLE)> closer(link, ::CloseHandle);
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(link, FileAttributeTagInfo, &tag, sizeof tag)) ThrowLastIoError();
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) throw IoError(ERROR_ACCESS_DENIED);
  SetDeletedOnClose(link, true);
}

// Takes the new file's delete back and renames it through its handle to
// `name` in the folder (replacing the entry of that name if `replace`),
// then closes it.
// Where the rename fails the delete is set again: the new file goes and
// what the name holds stays. Returns the rename's error code, or
// ERROR_SUCCESS. The caller holds FilePlacing().
DWORD RenameIntoPlace(HANDLE& file, const Folder& folder, std::wstring_view name, bool replace) {
  SetDeletedOnClose(file, false);
  const DWORD error = RenameIntoFolder(file, folder, name, replace);
  if (error != ERROR_SUCCESS) {
    SetDeletedOnClose(file, true);
    return error;
  }
  if (!::CloseHandle(std::exchange(file, INVALID_HANDLE_VALUE))) ThrowLastIoError();
  return ERROR_SUCCESS;
}

}  // namespace

std::mutex& FilePlacing() {
  static std::mutex placing;
  return placing;
}

void ForceNamedTemporaryFilesForTesting(bool) {}  // Windows has only named ones

// The new file has a hidden name beside its target, and a pending delete
// right after it is made: however the process ends (Ctrl+C, TerminateProcess,
// a crash), the system removes it when its handle closes. Only when it is
// put in place is the delete taken back and the file renamed through its
// handle over the target (Windows renames no file whose delete is pending).
// A kill between the two steps, or between the file's creation and its
// delete, leaves it behind: the next run removes it.
struct OutputFile::State {
  HANDLE file = INVALID_HANDLE_VALUE;

  ~State() {
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);  // unplaced: the system deletes it
  }
};

void OutputFile::StateDeleter::operator()(State* state) const { delete state; }

std::unique_ptr<OutputFile::State, OutputFile::StateDeleter> CreateOutputState(const Folder& folder) {
  std::unique_ptr<OutputFile::State, OutputFile::StateDeleter> state(new OutputFile::State);
  for (;;) {
    // Others may read it meanwhile; a fresh name, never an earlier file.
    state->file = OpenInFolder(folder, NextTemporaryName(),
                               {.access = GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC,
                                .share = FILE_SHARE_READ,
                                .disposition = CREATE_NEW});
    if (state->file != INVALID_HANDLE_VALUE) break;
    if (::GetLastError() != ERROR_FILE_EXISTS) ThrowLastIoError();
  }
  SetDeletedOnClose(state->file, true);
  return state;
}

void WriteOutputPiece(OutputFile::State& state, std::string_view bytes) { WriteAll(state.file, bytes); }

std::function<void(std::string_view)> BackgroundOutputWrite(OutputFile::State& state, uint64_t) {
  const HANDLE file = state.file;
  return [file](std::string_view piece) { WriteAll(file, piece); };
}

void FlushFileData(OutputFile::State& state) {
  if (!::FlushFileBuffers(state.file)) ThrowLastIoError();
}

void OutputFile::PlaceAs(const std::string& target, Flush flush, bool target_seen_missing) {
  Finish();
  State& state = *state_;
  if (target_seen_missing && !MayBeAnotherEntrysShortName(target)) {
    // A new output takes its name in one rename, which fails if an entry of
    // that name appeared meanwhile; that one is then looked at and replaced
    // as any other. No search for the missing name first: under Wine each
    // costs a search of the whole folder.
    if (flush == Flush::kAlways) FlushOutputData(state, target);
    const std::lock_guard<std::mutex> placing(FilePlacing());
    const DWORD error = RenameIntoPlace(state.file, folder_, WideFromUtf8(target), false);
    if (error == ERROR_SUCCESS) return;
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) throw IoError(static_cast<int>(error));
  }
  const FoundEntry replaced = ReplacedEntry(folder_, target);
  // Under the name the entry has: an output in another case keeps it.
  const std::wstring target_name = replaced.found ? replaced.long_name : WideFromUtf8(target);
  const bool regular = replaced.found && (replaced.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  if (flush == Flush::kAlways || (flush == Flush::kIfReplacing && regular)) FlushOutputData(state, target);
  if (regular) TakePermissionsOf(state.file, folder_, target_name, replaced.attributes);
  const std::lock_guard<std::mutex> placing(FilePlacing());
  // A link to a folder (a junction, a directory symbolic link) is an entry a
  // file cannot be renamed over: the link itself goes first, never what it
  // points to. Any other link is replaced by the rename itself, which never
  // follows it.
  const bool folder_link = replaced.found && !regular && (replaced.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder_link) RemoveFolderLink(folder_, target_name);
  const DWORD error =
      RenameIntoPlace(state.file, folder_, target_name, (replaced.found || replaced.unseen) && !folder_link);
  if (error != ERROR_SUCCESS) throw IoError(static_cast<int>(error));
}

void CheckReplaceable(const Folder& folder, const std::string& target) { ReplacedEntry(folder, target); }

void RemoveIfLeftBehind(const Folder& folder, const std::string& name) {
  // Its writer holds it open without sharing its deletion (on any machine
  // that reaches the folder): then, as when it cannot be opened or removed
  // for any other reason, it stays.
  const HANDLE file =
      OpenInFolder(folder, WideFromUtf8(name), {.access = DELETE, .flags = FILE_FLAG_OPEN_REPARSE_POINT});
  if (file == INVALID_HANDLE_VALUE) return;
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
  ::CloseHandle(file);
}

void FlushDirectory(const Folder&) {}  // NTFS journals its directories itself

bool RunsFlushFoldersForTesting() { return false; }

}  // namespace morvane
