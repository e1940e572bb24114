// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "line_splitter.h"

namespace morvane::test {

// The lines the splitter cuts from content fed in chunks of `chunk` bytes.
inline std::vector<std::string> SplitLines(std::string_view content, size_t chunk) {
  struct LineCollector {
    std::vector<std::string> lines{std::string()};
    void LinePiece(std::string_view piece) { lines.back().append(piece); }
    bool LineEnd() {
      lines.emplace_back();
      return true;
    }
  } collector;
  LineSplitter<LineCollector> splitter(collector);
  for (size_t at = 0; at < content.size(); at += chunk) {
    if (!splitter.Feed(content.substr(at, chunk))) break;
  }
  splitter.Finish();
  collector.lines.pop_back();  // the line opened after the last line end
  return collector.lines;
}

}  // namespace morvane::test
