/*
 * Expands one complete line held in memory: "1,2,3" becomes "1,200,3".
 */
#include "second_comma.h"

namespace morvane {

std::string ExpandSecondComma(std::string_view line) {
  std::string result;
  // One comma at most grows to three bytes, hence two extra.
  result.reserve(line.size() + 2);
  SecondCommaExpander expander;
  expander.Expand(line, [&](std::string_view piece) { result.append(piece); });
  return result;
}

}  // namespace morvane
