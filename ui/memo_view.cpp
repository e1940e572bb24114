// SPDX-License-Identifier: MIT
#include "memo_view.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <climits>

#include "error_box.h"
#include "memo_accessible.h"
#include "screen_text.h"

namespace {
constexpr int kMargin = 2;
// A line longer than this is shown byte for byte, read only where in view.
constexpr uint64_t kDecodedLineLimit = uint64_t{64} * 1024;
constexpr int kWheelColumns = 3;
}  // namespace

MemoView::MemoView(QWidget* parent)
    : QAbstractScrollArea(parent),
      caret_([this] { return store_.lineCount(); }, [this](int64_t line) { return LineLength(line); }) {
  MemoAccessible::Install();
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  verticalScrollBar()->setSingleStep(1);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    first_column_ = value;
    viewport()->update();
  });
}

void MemoView::Clear() { SetText({}); }

void MemoView::SetText(std::string_view text) {
  store_.Clear();
  caret_.Reset();
  first_column_ = 0;
  Append(text);
}

void MemoView::Append(std::string_view text) {
  store_.Append(text);
  UpdateScrollBars();
  viewport()->update();
}

int MemoView::lineCount() const { return static_cast<int>(std::min<int64_t>(store_.lineCount(), INT_MAX)); }

bool MemoView::IsLongLine(int64_t line) const { return store_.LineSpan(line).length > kDecodedLineLimit; }

QString MemoView::lineText(int line) const {
  const MemoStore::Span span = store_.LineSpan(line);
  return morvane::ToScreenText(store_.Read(span.start, span.length));
}

int64_t MemoView::LineLength(int64_t line) const {
  if (line < 0 || line >= store_.lineCount()) return 0;
  const MemoStore::Span span = store_.LineSpan(line);
  return span.length > kDecodedLineLimit ? static_cast<int64_t>(span.length) : lineText(static_cast<int>(line)).size();
}

QString MemoView::LineColumns(int64_t line, int64_t from, int64_t count) const {
  if (line < 0 || line >= store_.lineCount() || count <= 0) return {};
  const MemoStore::Span span = store_.LineSpan(line);
  if (span.length > kDecodedLineLimit) {
    const uint64_t start = std::min<uint64_t>(static_cast<uint64_t>(from), span.length);
    const uint64_t length = std::min<uint64_t>(static_cast<uint64_t>(count), span.length - start);
    return QString::fromLatin1(store_.Read(span.start + start, length));
  }
  return lineText(static_cast<int>(line)).mid(from, count);
}

QString MemoView::toPlainText() const { return morvane::ToScreenText(store_.Read(0, store_.size())); }

int MemoView::RowHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int MemoView::VisibleRows() const { return std::max(1, (viewport()->height() - kMargin) / RowHeight()); }

int64_t MemoView::VisibleColumns() const {
  // The width of an "x" stands for a column; some bitmap faces report no
  // useful average width.
  return std::max(1, (viewport()->width() - 2 * kMargin) / std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('x'))));
}

// Enough characters to fill a row however narrow they are (a pixel each).
int64_t MemoView::DrawnColumns() const { return viewport()->width() + 2; }

void MemoView::UpdateScrollBars() {
  verticalScrollBar()->setPageStep(VisibleRows());
  verticalScrollBar()->setRange(0, std::max(0, lineCount() - VisibleRows()));
  // By columns: a line of a GiB still fits the range.
  const int64_t widest = static_cast<int64_t>(std::min<uint64_t>(store_.longestLine(), INT_MAX - 1));
  horizontalScrollBar()->setPageStep(static_cast<int>(VisibleColumns()));
  horizontalScrollBar()->setRange(0, static_cast<int>(std::max<int64_t>(0, widest - VisibleColumns() + 1)));
}

int MemoView::XOfColumn(int64_t line, int64_t column) const {
  if (column <= first_column_) return kMargin;
  return kMargin + fontMetrics().horizontalAdvance(LineColumns(line, first_column_, column - first_column_));
}

void MemoView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int first = verticalScrollBar()->value();
  const int last = std::min(lineCount(), first + VisibleRows() + 1);
  const int height = RowHeight();
  const Position from = caret_.from();
  const Position to = caret_.to();
  const int64_t columns = DrawnColumns();
  for (int line = first; line < last; ++line) {
    const QRect row(0, kMargin + (line - first) * height, viewport()->width(), height);
    if (from != to && line >= from.line && line <= to.line) {
      const int64_t start = line == from.line ? from.column : 0;
      const int64_t end = line == to.line ? to.column : LineLength(line) + 1;
      const int left = XOfColumn(line, start);
      const int right = end > LineLength(line) ? XOfColumn(line, LineLength(line)) + fontMetrics().horizontalAdvance(QLatin1Char(' '))
                                               : XOfColumn(line, end);
      painter.fillRect(QRect(left, row.top(), std::max(0, right - left), height), palette().highlight());
    }
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(row.adjusted(kMargin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     LineColumns(line, first_column_, columns));
  }
  if (hasFocus()) {
    // The caret, and a focus frame so that the focused memo can be told.
    const Position caret = caret_.caret();
    if (caret.line >= first && caret.line < last && caret.column >= first_column_) {
      const int x = XOfColumn(caret.line, caret.column);
      const int y = kMargin + static_cast<int>(caret.line - first) * height;
      painter.fillRect(QRect(x, y, 1, height), palette().color(QPalette::Text));
    }
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = viewport()->rect().adjusted(0, 0, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

void MemoView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void MemoView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void MemoView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

MemoView::Position MemoView::PositionAt(const QPoint& point) const {
  if (lineCount() == 0) return {};
  const int64_t line = std::clamp<int64_t>(verticalScrollBar()->value() + (point.y() - kMargin) / RowHeight(), 0,
                                           lineCount() - 1);
  const QString visible = LineColumns(line, first_column_, DrawnColumns());
  int x = kMargin;
  int64_t column = first_column_;
  for (const QChar character : visible) {
    const int advance = fontMetrics().horizontalAdvance(character);
    if (point.x() < x + advance / 2) break;
    x += advance;
    ++column;
  }
  return {line, std::min(column, LineLength(line))};
}

void MemoView::MoveCaret(Position to, bool extend) {
  caret_.MoveTo(to, extend);
  FollowCaret();
  viewport()->update();
}

void MemoView::FollowCaret() {
  const Position caret = caret_.caret();
  QScrollBar* rows = verticalScrollBar();
  if (caret.line < rows->value()) rows->setValue(static_cast<int>(caret.line));
  if (caret.line >= rows->value() + VisibleRows()) rows->setValue(static_cast<int>(caret.line - VisibleRows() + 1));
  QScrollBar* columns = horizontalScrollBar();
  if (caret.column < columns->value()) columns->setValue(static_cast<int>(caret.column));
  if (caret.column >= columns->value() + VisibleColumns()) {
    columns->setValue(static_cast<int>(std::min<int64_t>(caret.column - VisibleColumns() + 1, INT_MAX - 1)));
  }
}

QString MemoView::selectedText() const {
  const Position from = caret_.from();
  const Position to = caret_.to();
  QStringList lines;
  for (int64_t line = from.line; line <= to.line && line < store_.lineCount(); ++line) {
    const int64_t start = line == from.line ? from.column : 0;
    const int64_t end = line == to.line ? to.column : LineLength(line);
    lines << LineColumns(line, start, end - start);
  }
  return lines.join(QLatin1Char('\n'));
}

void MemoView::CopySelection() {
  if (!caret_.HasSelection()) return;
  const Position from = caret_.from();
  const Position to = caret_.to();
  const uint64_t start = store_.LineSpan(from.line).start;
  const uint64_t end = store_.LineSpan(to.line).start + static_cast<uint64_t>(to.column);
  if (end - start > kCopyLimit) {
    morvane::ShowErrorBox(this, "The selection is too large to copy: more than 64 MB");
    return;
  }
  QApplication::clipboard()->setText(selectedText());
}

void MemoView::keyPressEvent(QKeyEvent* event) {
  const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
  const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
  if (event->matches(QKeySequence::SelectAll)) {
    caret_.SelectAll();
    FollowCaret();
    viewport()->update();
    return;
  }
  if (event->matches(QKeySequence::Copy)) return CopySelection();
  using Step = MemoCaret::Step;
  Step step;
  switch (event->key()) {
    case Qt::Key_Left: step = Step::kLeft; break;
    case Qt::Key_Right: step = Step::kRight; break;
    case Qt::Key_Up: step = Step::kUp; break;
    case Qt::Key_Down: step = Step::kDown; break;
    case Qt::Key_PageUp: step = Step::kPageUp; break;
    case Qt::Key_PageDown: step = Step::kPageDown; break;
    case Qt::Key_Home: step = control ? Step::kTextStart : Step::kLineStart; break;
    case Qt::Key_End: step = control ? Step::kTextEnd : Step::kLineEnd; break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  caret_.Move(step, VisibleRows(), extend);
  FollowCaret();
  viewport()->update();
}

void MemoView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  MoveCaret(PositionAt(event->position().toPoint()), (event->modifiers() & Qt::ShiftModifier) != 0);
}

void MemoView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) MoveCaret(PositionAt(event->position().toPoint()), true);
}

void MemoView::wheelEvent(QWheelEvent* event) {
  const QPoint degrees = event->angleDelta();
  const bool sideways = degrees.x() != 0 || (event->modifiers() & Qt::ShiftModifier) != 0;
  if (!sideways) return QAbstractScrollArea::wheelEvent(event);
  const int steps = (degrees.x() != 0 ? degrees.x() : degrees.y()) / 120;
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() - steps * kWheelColumns);
  event->accept();
}

int MemoView::OffsetOf(Position position) const {
  int offset = 0;
  for (int64_t line = 0; line < position.line && line < store_.lineCount(); ++line) {
    offset += static_cast<int>(LineLength(line)) + 1;
  }
  return offset + static_cast<int>(position.column);
}

std::pair<int, int> MemoView::SelectionOffsets() const {
  if (!caret_.HasSelection()) return {0, 0};
  return {OffsetOf(caret_.from()), OffsetOf(caret_.to())};
}

int MemoView::CursorOffset() const { return OffsetOf(caret_.caret()); }
