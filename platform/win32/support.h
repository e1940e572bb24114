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
#include <mutex>
#include <string>
#include <string_view>

#include "folder.h"
#include "platform_win32.h"

namespace morvane {

// UTF-16 text in a code page; a character the code page lacks is "?".
std::string Narrow(std::wstring_view wide, UINT code_page);

inline HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// A full path in the \\?\ form.
std::wstring ExtendedForm(const std::wstring& full_path);
// The full path of an entry of the folder (or of the folder itself, for an
// empty name), in the form with the \\?\ prefix that the system takes as it
// is: no limit of 260 characters, and a reserved name such as "nul.aqi" is
// the file of that name in the folder, not a device.
std::wstring ExtendedPath(const Folder& folder, std::wstring_view name);

// A run puts one file in place at a time, holding this: the console's
// interrupt handler waits for that to end before it ends the process, so
// that no temporary is ever without its pending delete when the process
// goes.
std::mutex& FilePlacing();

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
