// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace morvane {

// Opens a web or mail address with the system's default program, its window
// maximized, telling screen readers that it is being opened ("Opening
// www.brintox.example"). Where it cannot be opened (no program is
// associated with it, or the program fails), the error box of `owner`
// says why, in the system's words.
void OpenAddress(HWND owner, const std::string& address);

// Replaces the shell's call (tests must never start a browser or a mail
// program): it returns the system's error code, ERROR_SUCCESS where the
// address was opened. An empty function restores the shell.
using ShellOpenFunction =
    std::function<DWORD(HWND owner, const std::wstring& operation, const std::wstring& address, int show_command)>;
void SetAddressOpenerForTesting(ShellOpenFunction opener);

}  // namespace morvane
