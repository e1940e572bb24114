// SPDX-License-Identifier: MIT
#include "screen_text.h"

#include <windows.h>

#include <array>

namespace morvane {

namespace {

// Each byte's character in the ANSI code page, worked out once.
std::array<wchar_t, 256> MakeScreenCharacters() {
  std::array<wchar_t, 256> characters{};
  for (int byte = 0; byte < 256; ++byte) {
    const char single = static_cast<char>(byte);
    wchar_t character = L'?';
    if (::MultiByteToWideChar(CP_ACP, 0, &single, 1, &character, 1) != 1) character = L'?';  // a lead byte
    // NUL converts successfully to character 0, so this range test, not the failure branch above,
    // replaces it. Tab (0x09) and U+0085 become the placeholder too, while U+00A0 stays.
    if (character < 0x20 || (character >= 0x7F && character < 0xA0)) character = kControlPlaceholder;
    characters[static_cast<size_t>(byte)] = character;
  }
  return characters;
}

}  // namespace

wchar_t ScreenCharacter(unsigned char byte) {
  // Built on the first call and kept, so later calls are only a lookup; an unsigned char cannot
  // index past 255.
  static const std::array<wchar_t, 256> characters = MakeScreenCharacters();
  return characters[byte];
}

std::wstring ToScreenText(std::string_view bytes) {
  std::wstring text(bytes.size(), L'\0');
  for (size_t i = 0; i < bytes.size(); ++i) text[i] = ScreenCharacter(static_cast<unsigned char>(bytes[i]));
  return text;
}

std::wstring ToScreenTextWithLineEnds(std::string_view bytes) {
  std::wstring text = ToScreenText(bytes);
  // Offsets found in the bytes fit the text because each byte gave one character. In "a\r\n\rb"
  // positions 1 and 2 are restored, while the lone CR at 3 stays a placeholder.
  for (size_t at = bytes.find("\r\n"); at != std::string_view::npos; at = bytes.find("\r\n", at + 2)) {
    text[at] = L'\r';
    text[at + 1] = L'\n';
  }
  return text;
}

}  // namespace morvane
