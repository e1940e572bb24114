// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace morvane {

// The caret of a memo and the selection that runs from its anchor to it, in
// lines and columns (a column is what the memo's view makes it: a character
// or a byte), and how the keys move them. Shared by both windows' memos;
// kept inside the text as it is now.
class MemoCaret {
 public:
  struct Position {
    int64_t line = 0;
    int64_t column = 0;
    bool operator==(const Position&) const = default;
    bool operator<(const Position& other) const {
      return line != other.line ? line < other.line : column < other.column;
    }
  };

  enum class Step { kLeft, kRight, kUp, kDown, kPageUp, kPageDown, kLineStart, kLineEnd, kTextStart, kTextEnd };

  // The memo's lines, and a line's length in columns.
  MemoCaret(std::function<int64_t()> line_count, std::function<int64_t(int64_t)> line_length)
      : line_count_(std::move(line_count)), line_length_(std::move(line_length)) {}

  Position caret() const { return caret_; }
  // The selection in text order; empty when both are the caret.
  Position from() const { return anchor_ < caret_ ? anchor_ : caret_; }
  Position to() const { return anchor_ < caret_ ? caret_ : anchor_; }
  bool HasSelection() const { return !(anchor_ == caret_); }

  void Reset() {
    anchor_ = caret_ = {};
    goal_column_ = 0;
  }
  // Puts the caret at `position`, kept within the text; `extend` keeps the
  // anchor, so that the selection grows or shrinks.
  void MoveTo(Position position, bool extend);
  // A key's step; pages are `page_rows` lines. Up and down keep to the
  // column the caret had before them, through shorter lines.
  void Move(Step step, int64_t page_rows, bool extend);
  void SelectAll();

 private:
  int64_t LastLine() const;
  void Place(Position position, bool extend);

  std::function<int64_t()> line_count_;
  std::function<int64_t(int64_t)> line_length_;
  Position anchor_, caret_;
  // The column that moves up and down keep to, as the caret passes through
  // shorter lines: the caret's column when it last moved any other way.
  int64_t goal_column_ = 0;
};

}  // namespace morvane
