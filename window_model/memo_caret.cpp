// SPDX-License-Identifier: MIT
#include "memo_caret.h"

#include <algorithm>

namespace morvane {

int64_t MemoCaret::LastLine() const { return std::max<int64_t>(0, line_count_() - 1); }

void MemoCaret::MoveTo(Position position, bool extend) {
  Place(position, extend);
  goal_column_ = caret_.column;
}

void MemoCaret::Place(Position position, bool extend) {
  position.line = std::clamp<int64_t>(position.line, 0, LastLine());
  position.column = std::clamp<int64_t>(position.column, 0, line_count_() == 0 ? 0 : line_length_(position.line));
  caret_ = position;
  if (!extend) anchor_ = position;
}

void MemoCaret::Move(Step step, int64_t page_rows, bool extend) {
  Position to = caret_;
  const bool vertical = step == Step::kUp || step == Step::kDown || step == Step::kPageUp || step == Step::kPageDown;
  if (vertical) to.column = goal_column_;
  switch (step) {
    case Step::kLeft:
      if (to.column > 0) {
        --to.column;
      } else if (to.line > 0) {
        --to.line;
        to.column = line_length_(to.line);
      }
      break;
    case Step::kRight:
      if (to.column < line_length_(to.line)) {
        ++to.column;
      } else if (to.line < LastLine()) {
        ++to.line;
        to.column = 0;
      }
      break;
    case Step::kUp: --to.line; break;
    case Step::kDown: ++to.line; break;
    case Step::kPageUp: to.line -= page_rows; break;
    case Step::kPageDown: to.line += page_rows; break;
    case Step::kLineStart: to.column = 0; break;
    case Step::kLineEnd: to.column = line_length_(to.line); break;
    case Step::kTextStart: to = {}; break;
    case Step::kTextEnd: to = {LastLine(), line_length_(LastLine())}; break;
  }
  if (vertical) {
    Place(to, extend);
  } else {
    MoveTo(to, extend);
  }
}

void MemoCaret::SelectAll() {
  anchor_ = {};
  caret_ = {LastLine(), line_length_(LastLine())};
  goal_column_ = caret_.column;
}

}  // namespace morvane
