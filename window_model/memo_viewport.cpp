// SPDX-License-Identifier: MIT
#include "memo_viewport.h"

#include <algorithm>

namespace morvane {

// Keeps a caret with its selection and a scroll origin (first_line_, first_column_) over the
// store's text, and converts between pixels and text positions relative to that origin. Points
// become positions through LineUnder and ColumnUnder, positions become pixels through XOfColumn
// and YOfLine, and both ways rest on the same column measurements, so a click and the drawing
// agree. Caret moves go to caret_ first and then to FollowCaret, which shifts the origin through
// the clamping scroll methods. Pixel results depend on SetMetrics having been called with the
// current sizes.
MemoViewport::MemoViewport(const MemoStore& store, const MemoColumns& columns, WordRule words)
    : store_(store),
      columns_(columns),
      words_(words),
      units_(store, columns),
      caret_([this] { return store_.LineCount(); }, [this](int64_t line) { return columns_.LineLength(line); }) {}

void MemoViewport::Reset() {
  caret_.Reset();
  first_line_ = first_column_ = 0;
}

void MemoViewport::SetMetrics(const Metrics& metrics) {
  metrics_ = metrics;
  // Both sizes are divisors in the row and column counts, so a font measured as 0 must not get
  // through.
  metrics_.row_height = std::max(1, metrics_.row_height);
  metrics_.column_width = std::max(1, metrics_.column_width);
}

// Whole rows only: a height of 100 with rows of 16 gives (100 - 2) / 16 = 6. A memo too small for
// a row still counts one, so paging and following the caret keep working.
int MemoViewport::VisibleRows() const { return std::max(1, (metrics_.height - kMargin) / metrics_.row_height); }

int64_t MemoViewport::VisibleColumns() const {
  return std::max<int64_t>(1, (metrics_.width - 2 * kMargin) / metrics_.column_width);
}

int64_t MemoViewport::EndOfView() const { return std::min(store_.LineCount(), first_line_ + VisibleRows() + 1); }

int64_t MemoViewport::LastFirstLine() const { return std::max<int64_t>(0, store_.LineCount() - VisibleRows()); }

int64_t MemoViewport::LastFirstColumn() const {
  // A column holds at least a byte, so the longest line in bytes bounds it.
  return std::max<int64_t>(0, static_cast<int64_t>(store_.LongestLine()) - VisibleColumns() + 1);
}

void MemoViewport::ScrollToLine(int64_t line) { first_line_ = std::clamp<int64_t>(line, 0, LastFirstLine()); }

void MemoViewport::ScrollToColumn(int64_t column) {
  first_column_ = std::clamp<int64_t>(column, 0, LastFirstColumn());
}

int64_t MemoViewport::LineUnder(int y) const {
  // Needs at least one line, as the upper bound would otherwise be -1, below the lower one; both
  // callers return early on an empty store. Points above or below the text give the nearest line
  // there is.
  return std::clamp<int64_t>(first_line_ + (y - kMargin) / metrics_.row_height, 0, store_.LineCount() - 1);
}

int64_t MemoViewport::ColumnUnder(int64_t line, int x) const {
  // The last column in view that begins at or left of x, found among the
  // drawn column boundaries by halving: they are measured as the text is
  // drawn, whole, so that fractional advances add up as they do on screen.
  int64_t low = first_column_;
  // Where the line ends left of the view, high is below low, the loop does not run and
  // first_column_ comes back, which can be past the line's end.
  int64_t high = std::min(columns_.LineLength(line), first_column_ + DrawnColumns());
  while (low < high) {
    // Rounded up, so that low = middle always advances: with low 4 and high 5 the middle is 5,
    // where rounding down would give 4 again without end.
    const int64_t middle = low + (high - low + 1) / 2;
    if (XOfColumn(line, middle) <= x) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

MemoViewport::Position MemoViewport::PositionAt(Point point) const {
  if (store_.LineCount() == 0) return {};
  const int64_t line = LineUnder(point.y);
  const int64_t column = ColumnUnder(line, point.x);
  if (column >= columns_.LineLength(line)) return {line, column};
  // Nearer the character's right edge than its left: the caret goes after it.
  const int left = XOfColumn(line, column);
  const int right = XOfColumn(line, column + 1);
  // Doubling avoids halving an odd width: for a character from 10 to 17, x = 13 gives 6 < 7 and
  // stays before it, x = 14 gives 8 >= 7 and goes after it.
  return {line, 2 * (point.x - left) >= right - left ? column + 1 : column};
}

MemoViewport::Position MemoViewport::CharacterAt(Point point) const {
  if (store_.LineCount() == 0) return {};
  const int64_t line = LineUnder(point.y);
  // Unlike PositionAt, no rounding to the nearer edge: the right half of a character still belongs
  // to it.
  return {line, ColumnUnder(line, point.x)};
}

int MemoViewport::XOfColumn(int64_t line, int64_t column) const {
  if (column <= first_column_) return kMargin;
  // Beyond the drawn columns is beyond the right edge: measuring there would
  // read the rest of a line of any length.
  return kMargin + columns_.Width(line, first_column_, std::min(column - first_column_, DrawnColumns()));
}

int MemoViewport::YOfLine(int64_t line) const {
  return kMargin + static_cast<int>(line - first_line_) * metrics_.row_height;
}

MemoViewport::Box MemoViewport::CharacterBox(Position at) const {
  const int y = YOfLine(first_line_ + std::clamp<int64_t>(at.line - first_line_, -kFarRows, kFarRows));
  const int blank = metrics_.blank_width;
  const int64_t drawn_end = first_column_ + DrawnColumns();
  int x = 0;
  int width = blank;
  if (at.column < first_column_) {
    // Nothing left of the view is measured: with blanks of 5 pixels, a column 3 left of it begins
    // at 2 - 15 = -13.
    x = kMargin - static_cast<int>(std::min<int64_t>(first_column_ - at.column, kFarRows)) * blank;
  } else if (at.column >= drawn_end) {
    x = XOfColumn(at.line, drawn_end) + static_cast<int>(std::min<int64_t>(at.column - drawn_end, kFarRows)) * blank;
  } else {
    x = XOfColumn(at.line, at.column);
    // At the line end or past it the blank's width stays. A character that adds no advance still
    // gets a box one pixel wide.
    if (at.column < columns_.LineLength(at.line)) width = std::max(1, XOfColumn(at.line, at.column + 1) - x);
  }
  return Box{x, y, width, metrics_.row_height};
}

std::optional<MemoViewport::Point> MemoViewport::CaretPoint() const {
  const Position caret = caret_.caret();
  // EndOfView counts the part row, so a caret in a half-shown last row still has a point. With no
  // lines at all it is 0, and there is none.
  if (caret.line < first_line_ || caret.line >= EndOfView() || caret.column < first_column_) return std::nullopt;
  return Point{XOfColumn(caret.line, caret.column), YOfLine(caret.line)};
}

std::optional<MemoViewport::Span> MemoViewport::SelectionInRow(int64_t line) const {
  const Position from = caret_.from();
  const Position to = caret_.to();
  // The last line counts even when the selection ends at its column 0; its span then has no width.
  if (from == to || line < from.line || line > to.line) return std::nullopt;
  const int64_t length = columns_.LineLength(line);
  const int64_t start = line == from.line ? from.column : 0;
  const int left = XOfColumn(line, start);
  const int right = line == to.line ? XOfColumn(line, to.column) : XOfColumn(line, length) + metrics_.blank_width;
  return Span{left, std::max(left, right)};
}

void MemoViewport::FollowCaret() {
  const Position caret = caret_.caret();
  if (caret.line < first_line_) ScrollToLine(caret.line);
  if (caret.line >= first_line_ + VisibleRows()) ScrollToLine(caret.line - VisibleRows() + 1);
  if (caret.column < first_column_) ScrollToColumn(caret.column);
  if (caret.column >= first_column_ + VisibleColumns()) ScrollToColumn(caret.column - VisibleColumns() + 1);
}

void MemoViewport::MoveCaret(Position to, bool extend) {
  caret_.MoveTo(to, extend);
  FollowCaret();
}

void MemoViewport::PressKey(NavigationKey key, bool control, bool extend) {
  // Control changes only Left, Right, Home and End; the other keys move as they do without it.
  if (control && (key == NavigationKey::kLeft || key == NavigationKey::kRight)) {
    const Position caret = caret_.caret();
    MoveCaret(key == NavigationKey::kRight ? NextWordStart(units_, caret, words_)
                                           : PreviousWordStart(units_, caret, words_),
              extend);
    return;
  }
  using Step = MemoCaret::Step;
  Step step = Step::kLeft;
  switch (key) {
    case NavigationKey::kLeft: step = Step::kLeft; break;
    case NavigationKey::kRight: step = Step::kRight; break;
    case NavigationKey::kUp: step = Step::kUp; break;
    case NavigationKey::kDown: step = Step::kDown; break;
    case NavigationKey::kPageUp: step = Step::kPageUp; break;
    case NavigationKey::kPageDown: step = Step::kPageDown; break;
    case NavigationKey::kHome: step = control ? Step::kTextStart : Step::kLineStart; break;
    case NavigationKey::kEnd: step = control ? Step::kTextEnd : Step::kLineEnd; break;
  }
  caret_.Move(step, VisibleRows(), extend);
  FollowCaret();
}

void MemoViewport::SelectAll() {
  caret_.SelectAll();
  FollowCaret();
}

uint64_t MemoViewport::SelectedBytes() const {
  if (!caret_.HasSelection()) return 0;
  return units_.ByteLength(Selection());
}

}  // namespace morvane
