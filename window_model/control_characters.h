// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace morvane {

// How both windows show a control character of a file's bytes (NUL and the
// other C0 and C1 controls, a CR or LF alone among them), which their
// controls would hide or act on: as a middle dot.
inline constexpr char16_t kControlPlaceholder = u'\u00B7';
inline constexpr bool IsControlCharacter(uint32_t character) {
  return character < 0x20 || (character >= 0x7F && character < 0xA0);
}

}  // namespace morvane
