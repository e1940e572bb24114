// SPDX-License-Identifier: MIT
#include "error_box_text.h"

namespace morvane {

// Adds the full stop by byte value, so "Failed)" stays as it is and "Failed" gains one.
std::string ErrorBoxText(std::string_view message) {
  constexpr unsigned char kFullStop = '.';
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > kFullStop) text += '.';
  return text;
}

}  // namespace morvane
