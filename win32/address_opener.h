// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace morvane {

// Opens a web or mail address with the system's default program, its window
// maximized. As with any link, the outcome is not examined.
void OpenAddress(HWND owner, const std::string& address);

// Replaces the shell's call (tests must never start a browser or a mail
// program); an empty function restores it.
using ShellOpenFunction =
    std::function<void(HWND owner, const std::wstring& operation, const std::wstring& address, int show_command)>;
void SetAddressOpenerForTesting(ShellOpenFunction opener);

}  // namespace morvane
