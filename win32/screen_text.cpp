// SPDX-License-Identifier: MIT
#include "screen_text.h"

#include <windows.h>

#include <array>

namespace morvane {

namespace {

// What the ANSI code page makes of each byte, worked out once: its
// character alone, and whether it begins a double-byte character.
struct CodePageBytes {
  std::array<wchar_t, 256> characters{};
  std::array<bool, 256> leads{};
};

CodePageBytes ReadCodePage() {
  CodePageBytes code_page;
  for (int byte = 0; byte < 256; ++byte) {
    const char single = static_cast<char>(byte);
    wchar_t character = L'?';
    if (::MultiByteToWideChar(CP_ACP, 0, &single, 1, &character, 1) != 1) character = L'?';  // a lead byte
    if (IsControlCharacter(character)) character = static_cast<wchar_t>(kControlPlaceholder);
    code_page.characters[static_cast<size_t>(byte)] = character;
    code_page.leads[static_cast<size_t>(byte)] = ::IsDBCSLeadByte(static_cast<BYTE>(byte)) != FALSE;
  }
  return code_page;
}

const CodePageBytes& AnsiCodePage() {
  static const CodePageBytes code_page = ReadCodePage();
  return code_page;
}

// The double-byte character at the start of `pair`, if the code page has
// one there.
bool ReadPair(std::string_view pair, wchar_t& character) {
  return ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, pair.data(), 2, &character, 1) == 1 &&
         !IsControlCharacter(character);
}

// A CR LF is never inside a double-byte character: no code page's trail
// bytes go that low.
std::wstring ScreenTextOf(std::string_view bytes, bool keep_line_ends) {
  std::wstring text;
  text.reserve(bytes.size());
  size_t at = 0;
  ForEachScreenCharacter(bytes, [&](wchar_t character, size_t size) {
    if (keep_line_ends && size == 1 && (bytes[at] == '\r' || bytes[at] == '\n') &&
        (bytes[at] == '\r' ? bytes.substr(at, 2) == "\r\n" : at > 0 && bytes[at - 1] == '\r')) {
      character = bytes[at] == '\r' ? L'\r' : L'\n';
    }
    text += character;
    at += size;
  });
  return text;
}

}  // namespace

wchar_t ScreenCharacter(unsigned char byte) { return AnsiCodePage().characters[byte]; }

void ForEachScreenCharacter(std::string_view bytes, const std::function<void(wchar_t, size_t)>& visit) {
  const CodePageBytes& code_page = AnsiCodePage();
  for (size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    wchar_t pair = 0;
    if (code_page.leads[byte] && at + 1 < bytes.size() && ReadPair(bytes.substr(at, 2), pair)) {
      visit(pair, 2);
      at += 2;
    } else {
      visit(code_page.characters[byte], 1);
      ++at;
    }
  }
}

std::wstring ToScreenText(std::string_view bytes) { return ScreenTextOf(bytes, false); }

std::wstring ToScreenTextWithLineEnds(std::string_view bytes) { return ScreenTextOf(bytes, true); }

}  // namespace morvane
