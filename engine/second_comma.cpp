// SPDX-License-Identifier: MIT
#include "second_comma.h"

namespace morvane {

// Expands one whole line in a single call, so "a,b,c" becomes "a,b00,c".
std::string ExpandSecondComma(std::string_view line) {
  std::string result(line.size() + SecondCommaExpander::kGrowth, '\0');
  SecondCommaExpander expander;
  // Trims the spare bytes left when the line has fewer than two commas.
  result.resize(static_cast<size_t>(expander.ExpandInto(line, result.data()) - result.data()));
  return result;
}

}  // namespace morvane
