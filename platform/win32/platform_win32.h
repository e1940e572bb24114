// SPDX-License-Identifier: MIT
#pragma once

// What the Windows build's own code (the native window, the batch tool's
// console) and the platform layer's Win32 files share.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace morvane {

// UTF-8 text, such as a disk name, as the system's UTF-16, and back.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// Writes all of `bytes` to a file or pipe; throws IoError.
void WriteAll(HANDLE file, std::string_view bytes);

}  // namespace morvane
