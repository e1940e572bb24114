// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "control_characters.h"
#include "platform_win32.h"  // WideFromUtf8, for the window's own texts (UTF-8)

namespace morvane {

// File names and contents are single-byte text in the ANSI code page: this
// is the one place where they become screen text, as the code page reads
// them. A byte is a character of its own, but where the code page has
// double-byte characters (932, 936, 949, 950) a lead byte and the trail
// byte after it are one character. NUL and the other control bytes, which
// the controls would hide or act on, show as a visible placeholder.
std::wstring ToScreenText(std::string_view bytes);
// The same with a memo's line ends (CR LF) kept as such, for text that
// leaves the window: the clipboard, a screen reader.
std::wstring ToScreenTextWithLineEnds(std::string_view bytes);
// Each screen character of `bytes`, in order, with how many bytes it
// stands for (1, or 2 for a double-byte character), for a display that
// places characters by their bytes.
void ForEachScreenCharacter(std::string_view bytes, const std::function<void(wchar_t, size_t)>& visit);
// The character a byte alone shows as (a lead byte with nothing after it:
// "?").
wchar_t ScreenCharacter(unsigned char byte);


}  // namespace morvane
