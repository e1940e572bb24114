// SPDX-License-Identifier: MIT
#pragma once

// What the Windows build's own code (the native window) shares with the
// platform layer's Win32 side.

#include <string>
#include <string_view>

namespace morvane {

// UTF-8 text, such as a disk name, as the system's UTF-16.
std::wstring WideFromUtf8(std::string_view utf8);

}  // namespace morvane
