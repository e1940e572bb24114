// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "platform_win32.h"  // WideFromUtf8, for the window's own texts (UTF-8)

namespace morvane {

// File names and contents are single-byte text in the ANSI code page: this
// is the one place where they become screen text, one character per byte.
// NUL and the other control bytes, which the controls would hide or act on,
// show as a visible placeholder.
std::wstring ToScreenText(std::string_view bytes);
wchar_t ScreenCharacter(unsigned char byte);
// The same with a memo's line ends (CR LF) kept as such, for text that
// leaves the window: the clipboard, a screen reader.
std::wstring ToScreenTextWithLineEnds(std::string_view bytes);

inline constexpr wchar_t kControlPlaceholder = L'\u00B7';  // a middle dot

}  // namespace morvane
