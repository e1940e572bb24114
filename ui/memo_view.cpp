// SPDX-License-Identifier: MIT
#include "memo_view.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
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
  // Beyond the drawn columns is beyond the right edge: measuring there would
  // build the rest of a line of any length.
  const int64_t measured = std::min(column - first_column_, DrawnColumns());
  return kMargin + fontMetrics().horizontalAdvance(LineColumns(line, first_column_, measured));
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

template <class Visit>
void MemoView::ForEachSelectedLine(Visit&& visit) const {
  const Position from = caret_.from();
  const Position to = caret_.to();
  for (int64_t line = from.line; line <= to.line && line < store_.lineCount(); ++line) {
    visit(line, line == from.line ? from.column : 0, line == to.line ? to.column : LineLength(line));
  }
}

QString MemoView::selectedText() const {
  QStringList lines;
  ForEachSelectedLine([&](int64_t line, int64_t start, int64_t end) { lines << LineColumns(line, start, end - start); });
  return lines.join(QLatin1Char('\n'));
}

uint64_t MemoView::ByteOffsetOf(Position position) const {
  if (position.line >= store_.lineCount()) return store_.size();
  const MemoStore::Span span = store_.LineSpan(position.line);
  if (span.length > kDecodedLineLimit) return span.start + static_cast<uint64_t>(position.column);
  // A short line's columns are characters: count the bytes of those before.
  const QString before = lineText(static_cast<int>(position.line)).left(position.column);
  const std::string bytes = store_.Read(span.start, span.length);
  const bool utf8 = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toUtf8() ==
                    QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return span.start + static_cast<uint64_t>(utf8 ? before.toUtf8().size() : before.size());
}

uint64_t MemoView::SelectedBytes() const {
  if (!caret_.HasSelection()) return 0;
  return ByteOffsetOf(caret_.to()) - ByteOffsetOf(caret_.from());
}

void MemoView::CopySelection() {
  if (!caret_.HasSelection()) return;
  if (SelectedBytes() > kCopyLimit) {
    morvane::ShowErrorBox(this, "The selection is too large to copy: more than 64 MB");
    return;
  }
  // As UTF-8 bytes, made line by line: no second copy of the text as UTF-16.
  QByteArray bytes;
  ForEachSelectedLine([&](int64_t line, int64_t start, int64_t end) {
    if (line != caret_.from().line) bytes += '\n';
    // In pieces, so that a long line never stands whole in UTF-16 as well.
    for (int64_t at = start; at < end;) {
      const int64_t piece = std::min<int64_t>(end - at, int64_t{1} << 20);
      bytes += LineColumns(line, at, piece).toUtf8();
      at += piece;
    }
  });
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/plain;charset=utf-8"), bytes);
  QApplication::clipboard()->setMimeData(data);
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

MemoView::Excerpt MemoView::AccessibleExcerpt() const {
  Excerpt excerpt;
  excerpt.first_line = verticalScrollBar()->value();
  const int64_t last = std::min<int64_t>(store_.lineCount(), excerpt.first_line + VisibleRows() + 1);
  excerpt.first_column = first_column_;
  for (int64_t line = excerpt.first_line; line < last; ++line) {
    if (line != excerpt.first_line) excerpt.text += QLatin1Char('\n');
    excerpt.line_starts.push_back(static_cast<int>(excerpt.text.size()));
    excerpt.text += LineColumns(line, first_column_, kAccessibleColumns);
  }
  excerpt.line_starts.push_back(static_cast<int>(excerpt.text.size()) + 1);
  return excerpt;
}

int MemoView::Excerpt::OffsetOf(Position position) const {
  if (line_starts.size() < 2 || position.line < first_line) return 0;
  const size_t row = static_cast<size_t>(position.line - first_line);
  if (row + 1 >= line_starts.size()) return static_cast<int>(text.size());
  const int64_t length = line_starts[row + 1] - 1 - line_starts[row];
  return line_starts[row] + static_cast<int>(std::clamp<int64_t>(position.column - first_column, 0, length));
}

std::pair<int, int> MemoView::SelectionOffsets() const {
  if (!caret_.HasSelection()) return {0, 0};
  const Excerpt excerpt = AccessibleExcerpt();
  return {excerpt.OffsetOf(caret_.from()), excerpt.OffsetOf(caret_.to())};
}

int MemoView::CursorOffset() const { return AccessibleExcerpt().OffsetOf(caret_.caret()); }
