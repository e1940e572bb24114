// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "memo_caret.h"
#include "memo_columns.h"
#include "memo_store.h"
#include "memo_text_units.h"
#include "memo_words.h"
#include "text_conventions.h"

namespace morvane {

// The keys that move a memo's caret, whatever the window system calls them.
enum class NavigationKey { kLeft, kRight, kUp, kDown, kPageUp, kPageDown, kHome, kEnd };

// What the memo's keys and mouse do to its caret, its selection and the part
// of its text in view, and where things are drawn: the same for both
// windows' memos, which only measure and draw. The view scrolls by lines and
// by columns, so that a line of a GiB scrolls as easily as a short one, and
// it reads only the lines and columns in view.
class MemoViewport {
 public:
  using Position = MemoCaret::Position;

  // Copying more than this at once is refused rather than filling memory.
  static constexpr uint64_t kCopyLimit = uint64_t{64} << 20;
  static constexpr std::string_view kSelectionTooLargeMessage = "The selection is too large to copy: more than 64 MB";
  static constexpr int kMargin = 2;  // pixels around the text
  static constexpr int kWheelLines = 3;
  static constexpr int kWheelColumns = 3;

  // The memo's size and its font's, in pixels.
  struct Metrics {
    int width = 0;
    int height = 0;
    int row_height = 1;
    int column_width = 1;  // of an "x", which stands for a column
    int blank_width = 1;   // what a selected line end is shown as
  };

  // `words`: how Ctrl+Left and Ctrl+Right find words in this window.
  MemoViewport(const MemoStore& store, const MemoColumns& columns, WordRule words);

  // The text was emptied or replaced: the caret and the view go back to its
  // start.
  void Reset();
  void SetMetrics(const Metrics& metrics);
  const Metrics& metrics() const { return metrics_; }

  const MemoCaret& caret() const { return caret_; }
  int64_t first_line() const { return first_line_; }
  int64_t first_column() const { return first_column_; }

  int VisibleRows() const;
  int64_t VisibleColumns() const;
  // Enough columns to fill a row however narrow they are (a pixel each).
  int64_t DrawnColumns() const { return int64_t{metrics_.width} + 2; }
  // The last line shown, one past it: the rows in view and a part row.
  int64_t EndOfView() const;
  // How far the view can scroll: the first line and column at the end.
  int64_t LastFirstLine() const;
  int64_t LastFirstColumn() const;

  // Scrolling, kept within the text.
  void ScrollToLine(int64_t line);
  void ScrollToColumn(int64_t column);
  void ScrollLines(int64_t lines) { ScrollToLine(first_line_ + lines); }
  void ScrollColumns(int64_t columns) { ScrollToColumn(first_column_ + columns); }

  // A point of the memo, in pixels from its top left corner.
  struct Point {
    int x = 0;
    int y = 0;
  };
  // The place in the text under a point of the memo (between the two
  // characters nearest to it), where a click puts the caret.
  Position PositionAt(Point point) const;
  // The character whose box holds a point of the memo (the line end past
  // the last one), which a screen reader asks for.
  Position CharacterAt(Point point) const;
  // Where a column of a line in view begins; the left edge for columns left
  // of the view.
  int XOfColumn(int64_t line, int64_t column) const;
  int YOfLine(int64_t line) const;
  // The box a character is drawn in, or would be drawn in when it is out of
  // view, as a screen reader reviewing the screen expects of clipped text:
  // lines above and below the view a row's height apart beyond its edges,
  // columns left of it a blank's width apart past its left edge, columns
  // past the drawn ones beyond its right edge. The line end is a blank's
  // width. Distances stop at kFarRows rows and columns, which is far
  // outside any screen, so that the numbers stay within an int.
  struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };
  static constexpr int64_t kFarRows = int64_t{1} << 16;
  Box CharacterBox(Position at) const;
  // The caret's place, where it is in view.
  std::optional<Point> CaretPoint() const;
  // The selected part of a row, left and right in pixels; a blank's width
  // past the line end when the selection goes on to the next line.
  struct Span {
    int left = 0;
    int right = 0;
  };
  std::optional<Span> SelectionInRow(int64_t line) const;

  // The caret moved by the mouse or a key, and the view following it;
  // with `control`, Left and Right move by words.
  void MoveCaret(Position to, bool extend);
  void PressKey(NavigationKey key, bool control, bool extend);
  void SelectAll();

  // Columns of one line, from `start` to before `end`.
  struct ColumnSpan {
    int64_t line = 0;
    int64_t start = 0;
    int64_t end = 0;
  };
  // Calls visit(ColumnSpan) with the selected columns of each line.
  template <class Visit>
  void ForEachSelectedLine(Visit&& visit) const {
    const Position from = caret_.from();
    const Position to = caret_.to();
    for (int64_t line = from.line; line <= to.line && line < store_.LineCount(); ++line) {
      visit(ColumnSpan{line, line == from.line ? from.column : 0,
                            line == to.line ? to.column : columns_.LineLength(line)});
    }
  }
  // What Copy gives, in both windows: the selected columns of each line,
  // part(ColumnSpan), and between two lines between(line_end) with the
  // system's text line end (LF on Linux, CR LF on Windows), as the
  // clipboard of each carries text.
  template <class Part, class Between>
  void ForEachCopiedPart(Part&& part, Between&& between) const {
    bool first = true;
    ForEachSelectedLine([&](const ColumnSpan& selected) {
      if (!first) between(TextLineEnd());
      first = false;
      part(selected);
    });
  }
  // How many bytes of the text the selection holds (its line ends
  // included), which the copy limit counts.
  uint64_t SelectedBytes() const;
  bool SelectionFitsCopyLimit() const { return SelectedBytes() <= kCopyLimit; }
  // Whether Copy may go on: nothing selected, it may not (and nothing is
  // said); a selection over the copy limit is refused through `refuse`
  // (the window's error box) rather than filling memory.
  template <class Refuse>
  bool MayCopy(Refuse&& refuse) const {
    if (!caret().HasSelection()) return false;
    if (SelectionFitsCopyLimit()) return true;
    refuse(kSelectionTooLargeMessage);
    return false;
  }
  TextRange Selection() const { return {caret_.from(), caret_.to()}; }
  const MemoTextUnits& units() const { return units_; }

 private:
  void FollowCaret();
  int64_t LineUnder(int y) const;
  int64_t ColumnUnder(int64_t line, int x) const;

  const MemoStore& store_;
  const MemoColumns& columns_;
  const WordRule words_;
  MemoTextUnits units_;
  MemoCaret caret_;  // and the selection
  Metrics metrics_;
  int64_t first_line_ = 0;
  int64_t first_column_ = 0;
};

}  // namespace morvane
