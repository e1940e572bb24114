// SPDX-License-Identifier: MIT
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "fault_seams.h"
#include "failure.h"
#include "support.h"
#include "system_errors.h"

// Not in the SDK's user-mode headers, but exported by ntdll as documented
// for drivers.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID apc_context,
                                               PIO_STATUS_BLOCK io, PVOID information, ULONG length,
                                               FILE_INFORMATION_CLASS information_class, BOOLEAN single_entry,
                                               PUNICODE_STRING file_name, BOOLEAN restart);

namespace morvane {

// Wraps the Win32 and native NT calls for text conversion, whole writes, and opening, renaming and
// listing entries relative to a folder's handle. The native calls take counted names, which
// CountedString borrows from the caller's text, and their status codes pass through ErrorCodeOf,
// so that callers see ordinary Win32 codes. OpenInFolder and RenameIntoFolder hand the code back;
// ForEachListedEntry, which opens its listing through OpenInFolder, throws what it cannot report
// as "no match".
std::wstring WideFromUtf8(std::string_view utf8) {
  // The conversion call fails on a length of zero, so empty text is answered here.
  if (utf8.empty()) return {};
  // The first call only measures, the second fills. With no flags set, ill-formed UTF-8 becomes
  // U+FFFD instead of failing the call.
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string Narrow(std::wstring_view wide, UINT code_page) {
  if (wide.empty()) return {};
  std::wstring single;
  if (code_page != CP_UTF8) {
    // A character made of a surrogate pair (an emoji, say) is one character
    // the code page lacks: one "?", not one for each half.
    single.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
      const bool pair = i + 1 < wide.size() && IS_HIGH_SURROGATE(wide[i]) && IS_LOW_SURROGATE(wide[i + 1]);
      // Turned into "?" by the conversion below: "a" and an emoji are three units in wide, two in
      // single, and come out as "a?".
      single += pair ? L'\uFFFD' : wide[i];
      if (pair) ++i;
    }
    // From here wide points into single, which therefore has to live until the function returns.
    wide = single;
  }
  // In the ANSI code page, a character without a byte of its own becomes
  // "?" rather than a look-alike.
  const DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  // For UTF-8 the call accepts neither this fallback nor the flag above and would fail if given
  // one.
  const char* fallback = code_page == CP_UTF8 ? nullptr : "?";
  const int length = ::WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           fallback, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), narrow.data(), length, fallback,
                        nullptr);
  return narrow;
}

void WriteAll(HANDLE file, std::string_view bytes) {
  g_write_fault.FailIfInjected(bytes);
  while (!bytes.empty()) {
    // A DWORD cannot hold every size_t, so the bytes go in pieces: 2.5 GiB as 1, 1 and 0.5 GiB.
    // The loop moves on by what was written, not by what was asked, so a short write is carried on
    // from where it ended.
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), piece, &written, nullptr)) ThrowLastIoError();
    bytes.remove_prefix(written);
  }
}

// Takes a full path only, since the prefix stops the system from resolving "." or "/" in it. C:\a
// becomes \\?\C:\a, and \\server\share\a loses its first two backslashes to become
// \\?\UNC\server\share\a.
std::wstring ExtendedForm(const std::wstring& full_path) {
  if (full_path.starts_with(L"\\\\?\\")) return full_path;
  if (full_path.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full_path.substr(2);  // \\server\share\...
  return L"\\\\?\\" + full_path;
}

namespace {

// Borrows the text without copying it, so the text must outlive the result. The lengths count
// bytes and no terminator: a name of five characters gives 10.
UNICODE_STRING CountedString(std::wstring_view text) {
  const auto bytes = static_cast<USHORT>(text.size() * sizeof(wchar_t));
  return UNICODE_STRING{bytes, bytes, const_cast<PWSTR>(text.data())};
}

DWORD ErrorCodeOf(NTSTATUS status) { return ::RtlNtStatusToDosError(status); }

}  // namespace

HANDLE OpenInFolder(const Folder& folder, std::wstring_view name, const OpenRequest& request) {
  const DWORD flags = request.flags;
  UNICODE_STRING object_name = CountedString(name);
  OBJECT_ATTRIBUTES object{};
  InitializeObjectAttributes(&object, &object_name, OBJ_CASE_INSENSITIVE, HandleOf(folder), nullptr);
  // The options CreateFileW gives the same request.
  ULONG options = (flags & FILE_FLAG_BACKUP_SEMANTICS) != 0 ? FILE_OPEN_FOR_BACKUP_INTENT : FILE_NON_DIRECTORY_FILE;
  // Without this option the handle would be asynchronous, and calls that pass no OVERLAPPED, such
  // as the one in WriteAll, could not rely on it.
  if ((flags & FILE_FLAG_OVERLAPPED) == 0) options |= FILE_SYNCHRONOUS_IO_NONALERT;
  if ((flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0) options |= FILE_OPEN_REPARSE_POINT;
  if ((flags & FILE_FLAG_SEQUENTIAL_SCAN) != 0) options |= FILE_SEQUENTIAL_ONLY;
  const ULONG create = request.disposition == CREATE_NEW ? FILE_CREATE : FILE_OPEN;
  IO_STATUS_BLOCK io{};
  HANDLE file = nullptr;
  // SYNCHRONIZE is required by the synchronous option above. Both added rights are ones
  // CreateFileW adds by itself, so request.access need not name them.
  const NTSTATUS status = ::NtCreateFile(&file, request.access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &object, &io,
                                         nullptr, FILE_ATTRIBUTE_NORMAL, request.share, create, options, nullptr, 0);
  if (NT_SUCCESS(status)) return file;
  DWORD error = ErrorCodeOf(status);
  // As CreateFileW says it of a name that is taken.
  if (create == FILE_CREATE && error == ERROR_ALREADY_EXISTS) error = ERROR_FILE_EXISTS;
  ::SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

DWORD RenameIntoFolder(HANDLE file, const Folder& folder, std::wstring_view name, bool replace) {
  // The name follows the fixed fields in one block, with room for a terminator that the zeroed
  // buffer supplies. On 64-bit Windows FileName starts at byte 20, so a name of five characters
  // takes 20 + 12 = 32 bytes, while FileNameLength is 10. The file must have been opened with
  // DELETE access.
  const size_t size = offsetof(FILE_RENAME_INFORMATION, FileName) + (name.size() + 1) * sizeof(wchar_t);
  std::vector<char> buffer(size);
  auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = HandleOf(folder);
  rename->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), rename->FileName);
  IO_STATUS_BLOCK io{};
  const NTSTATUS status =
      ::NtSetInformationFile(file, &io, rename, static_cast<ULONG>(size), FileRenameInformation);
  return NT_SUCCESS(status) ? ERROR_SUCCESS : ErrorCodeOf(status);
}

DWORD ForEachListedEntry(const Folder& folder, std::wstring_view pattern,
                         const std::function<bool(const ListedEntry&)>& visit) {
  // A handle of its own, whose place in the listing no other search moves.
  const HANDLE listing =
      OpenInFolder(folder, L"", {.access = FILE_LIST_DIRECTORY, .flags = FILE_FLAG_BACKUP_SEMANTICS});
  if (listing == INVALID_HANDLE_VALUE) ThrowLastIoError();
  // Closes the listing on every way out, an exception thrown by visit included.
  const std::unique_ptr<void, BOOL (*)(HANDLE)> closer(listing, ::CloseHandle);
  UNICODE_STRING mask = CountedString(pattern);
  // One entry is all a lookup wants; a listing takes them in batches.
  std::vector<LONGLONG> buffer((pattern.empty() ? 64 * 1024 : 4096) / sizeof(LONGLONG));
  bool matched = false;
  // Only the first query restarts the listing; a later one that did so would return the same
  // entries without end.
  for (bool first = true;; first = false) {
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = ::NtQueryDirectoryFile(
        listing, nullptr, nullptr, nullptr, &io, buffer.data(), static_cast<ULONG>(buffer.size() * sizeof(LONGLONG)),
        FileBothDirectoryInformation, pattern.empty() ? FALSE : TRUE, pattern.empty() ? nullptr : &mask,
        first ? TRUE : FALSE);
    // The end of the listing (a warning status, not an error) fails this test too.
    if (!NT_SUCCESS(status)) {
      const DWORD error = ErrorCodeOf(status);
      // Running out after a match is the normal end and gives ERROR_SUCCESS. ERROR_FILE_NOT_FOUND
      // means "no match" on the first query alone; later it is thrown like other failures.
      if (error == ERROR_NO_MORE_FILES || (first && error == ERROR_FILE_NOT_FOUND)) {
        return matched ? ERROR_SUCCESS : error;
      }
      throw IoError(static_cast<int>(error));
    }
    if (io.Information == 0) continue;
    for (const char* at = reinterpret_cast<const char*>(buffer.data());;) {
      const auto* entry = reinterpret_cast<const FILE_BOTH_DIR_INFORMATION*>(at);
      matched = true;
      // Both names are views into buffer, which the next query overwrites: a visitor that keeps a
      // name must copy it. The lengths are in bytes, hence the divisions.
      const ListedEntry listed{
          std::wstring_view(entry->FileName, entry->FileNameLength / sizeof(wchar_t)),
          std::wstring_view(entry->ShortName, static_cast<size_t>(static_cast<unsigned char>(entry->ShortNameLength)) /
                                                  sizeof(wchar_t)),
          entry->FileAttributes};
      if (!visit(listed)) return ERROR_SUCCESS;
      // An offset of zero marks the last entry of this batch, not the end of the listing, so the
      // outer loop asks again.
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
}

std::string Utf8(std::wstring_view wide) { return Narrow(wide, CP_UTF8); }

// Needs a handle opened with DELETE access. Passing false takes back a mark set earlier, so the
// file stays.
void SetDeletedOnClose(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  if (!::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) ThrowLastIoError();
}

}  // namespace morvane
