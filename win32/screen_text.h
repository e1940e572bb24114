// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// The window's own texts (captions, the layout's texts, messages), held as
// UTF-8, as the system's wide text.
std::wstring FromUtf8(std::string_view text);

// File names and contents are single-byte text in the ANSI code page: this
// is the one place where they become screen text, one character per byte.
// NUL and the other control bytes, which the controls would hide or act on,
// show as a visible placeholder.
std::wstring ToScreenText(std::string_view bytes);
wchar_t ScreenCharacter(unsigned char byte);

inline constexpr wchar_t kControlPlaceholder = L'\u00B7';  // a middle dot

}  // namespace morvane
