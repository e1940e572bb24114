// SPDX-License-Identifier: MIT
#include "displays.h"

#include "file_converter.h"

namespace morvane {

// Appends twice, so an empty line still adds its line end.
void TextDisplay::AppendLine(std::string_view line) {
  Append(line);
  Append(kOutputLineEnd);
}

}  // namespace morvane
