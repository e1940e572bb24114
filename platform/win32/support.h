// SPDX-License-Identifier: MIT
#pragma once

// What the platform layer's Windows files share: the W functions
// throughout, so that every name opens; names held as UTF-8, listed names
// in the ANSI code page.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "folder.h"
#include "folder_access.h"
#include "platform_win32.h"

namespace morvane {

// UTF-16 text in a code page; a character the code page lacks is "?".
std::string Narrow(std::wstring_view wide, UINT code_page);

inline HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
inline HANDLE HandleOf(const Folder& folder) { return AsHandle(FolderAccess::HandleOf(folder)); }

// A full path in the \\?\ form.
std::wstring ExtendedForm(const std::wstring& full_path);

// Entries are reached through the folder's own handle, never its path: a
// folder renamed while a run holds it is still the one its outputs go to.
//
// What CreateFileW would be asked for: the access, the sharing, the
// disposition (OPEN_EXISTING or CREATE_NEW) and the flags
// (FILE_FLAG_BACKUP_SEMANTICS, FILE_FLAG_OPEN_REPARSE_POINT,
// FILE_FLAG_OVERLAPPED, FILE_FLAG_SEQUENTIAL_SCAN).
struct OpenRequest {
  DWORD access = 0;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  DWORD disposition = OPEN_EXISTING;
  DWORD flags = 0;
};
// Opens the entry `name` of the folder (the folder itself for an empty
// name) as CreateFileW opens a path. The name is taken as it is: no limit of
// 260 characters, and "nul.aqi" is a file, not a device. On failure:
// INVALID_HANDLE_VALUE, with the error code as the last error.
HANDLE OpenInFolder(const Folder& folder, std::wstring_view name, const OpenRequest& request);
// Gives the file open through `file` the name `name` in the folder, in one
// step, replacing an entry of that name if `replace`. Returns the error
// code, or ERROR_SUCCESS.
DWORD RenameIntoFolder(HANDLE file, const Folder& folder, std::wstring_view name, bool replace);

// An entry as the folder's listing gives it.
struct ListedEntry {
  std::wstring_view long_name;
  std::wstring_view short_name;
  DWORD attributes = 0;
};
// Calls visit for each entry whose long or short name matches `pattern`, a
// name without wildcards or empty for all (with "." and ".."), until it
// returns false. Returns ERROR_SUCCESS when one matched, otherwise what the
// system said of none: ERROR_FILE_NOT_FOUND, or ERROR_NO_MORE_FILES where
// Wine hides the name (a symbolic link whose target is missing). Throws
// IoError on other failures, so that a listing cut short never passes for a
// whole one.
DWORD ForEachListedEntry(const Folder& folder, std::wstring_view pattern,
                         const std::function<bool(const ListedEntry&)>& visit);

// A run puts one file in place at a time, holding this: the console's
// interrupt handler waits for that to end before it ends the process, so
// that no temporary is ever without its pending delete when the process
// goes.
std::mutex& FilePlacing();

// Whether the system deletes the file when its last handle closes. Throws
// IoError.
void SetDeletedOnClose(HANDLE file, bool deleted);

// The status of the file an open handle holds. Throws IoError.
EntryStatus StatusThrough(HANDLE file);

// A watch's completion port, woken by a request to end the process (a
// completion under kEndRequestedKey) until it is no longer named here.
inline constexpr ULONG_PTR kEndRequestedKey = ~ULONG_PTR{0};
void WakeWhenEndRequested(HANDLE port);
void NoLongerWakeWhenEndRequested(HANDLE port);

// Upper case over all of Unicode, as the file system compares names.
std::wstring UpperCaseAsTheFileSystem(const std::wstring& name);

// What the directory holds under a name: the entry it reaches, which may be
// one whose long name differs (the name is another file's 8.3 short name, or
// the entry's name in another case).
struct FoundEntry {
  bool found = false;
  // A name the folder holds but cannot show: Wine lists a symbolic link
  // whose target is missing as nothing at all (ERROR_NO_MORE_FILES).
  bool unseen = false;
  std::wstring long_name;
  std::wstring short_name;
  DWORD attributes = 0;
};

FoundEntry FindEntry(const Folder& folder, const std::wstring& name);

}  // namespace morvane
