// SPDX-License-Identifier: MIT
#include "memo_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <utility>

#include "error_box.h"
#include "memo_accessible.h"
#include "screen_text.h"

namespace morvane {

namespace {
using morvane::MemoViewport;
using morvane::NavigationKey;
// A line longer than this is shown byte for byte, read only where in view.
constexpr uint64_t kDecodedLineLimit = uint64_t{64} * 1024;

// Keys that move the caret instead of the scroll bars. OnKey looks them up here before the base
// class sees them, and passes Control and Shift on separately, so a key needs one entry whatever
// modifiers are held.
constexpr struct {
  int key;
  NavigationKey navigation;
} kNavigationKeys[] = {
    {Qt::Key_Left, NavigationKey::kLeft},     {Qt::Key_Right, NavigationKey::kRight},
    {Qt::Key_Up, NavigationKey::kUp},         {Qt::Key_Down, NavigationKey::kDown},
    {Qt::Key_PageUp, NavigationKey::kPageUp}, {Qt::Key_PageDown, NavigationKey::kPageDown},
    {Qt::Key_Home, NavigationKey::kHome},     {Qt::Key_End, NavigationKey::kEnd},
};
}  // namespace

// The viewport model works in lines and columns on the store and on this view; the widget feeds it
// input and draws what it answers. The pattern of a change is: alter the store or the model, then
// call ShowViewport, which brings scroll bars, screen and screen readers into step.
MemoView::MemoView(QWidget* parent) : QAbstractScrollArea(parent), viewport_(store_, *this, morvane::WordRule::kQtText) {
  MemoAccessible::Install();
  setFocusPolicy(Qt::StrongFocus);
  // Single shot and restarted by TextChanged, so a burst of appends is told to screen readers
  // once, after the text has been quiet for the interval.
  text_settles_ = new QTimer(this);
  text_settles_->setSingleShot(true);
  text_settles_->setInterval(morvane::kReaderTextSettlesMilliseconds);
  connect(text_settles_, &QTimer::timeout, this, &MemoView::TellReadersOfTheText);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  verticalScrollBar()->setSingleStep(1);
  // The bar counts lines, not pixels. Values that ShowViewport sets itself are passed over through
  // showing_, since they come from the model and may have been clamped to the range of an int.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (showing_) return;
    viewport_.ScrollToLine(value);
    viewport()->update();
  });
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (showing_) return;
    viewport_.ScrollToColumn(value);
    viewport()->update();
  });
  UpdateMetrics();
}

void MemoView::Clear() { SetText({}); }

// Append runs even when the new text is empty, because its ShowViewport is what redraws the
// emptied memo. The removal is noted only if there was text to remove.
void MemoView::SetText(std::string_view text) {
  const bool had_text = store_.size() > 0;
  store_.Clear();
  viewport_.Reset();
  if (had_text) TextChanged(true);
  Append(text);
}

// The store must hold the new text before TextChanged and ShowViewport run, as both work from its
// present content. The viewport is not reset here, unlike in SetText.
void MemoView::Append(std::string_view text) {
  store_.Append(text);
  if (!text.empty()) TextChanged(false);
  ShowViewport();
}

// The flag is only ever raised here, so a clear followed by appends within one quiet interval is
// still told as a removal and an insertion. With no reader active the timer stays off, and flag
// and told length wait for a later change.
void MemoView::TextChanged(bool emptied) {
  reader_text_.TextChanged();
  emptied_since_told_ = emptied_since_told_ || emptied;
  if (QAccessible::isActive()) text_settles_->start();  // restarted by each change
}

// Compares the text with what readers were last told. With 100 characters told, then a clear and
// 40 appended, it sends a removal of 100 blanks at offset 0 and an insertion of the 40. The
// removal must go first, since it sets told_length_ to 0, from where the insertion is counted.
void MemoView::TellReadersOfTheText() {
  if (emptied_since_told_ && told_length_ > 0) {
    // The removed text is gone: readers get its length (capped), in blanks.
    QAccessibleTextRemoveEvent removed(this, 0, QString(QtOffset(std::min(told_length_, kReaderTextLimit)), QLatin1Char(' ')));
    QAccessible::updateAccessibility(&removed);
    told_length_ = 0;
  }
  emptied_since_told_ = false;
  const int64_t length = ReaderLength();
  if (length > told_length_) {
    // ReaderText hands out at most kReaderTextLimit characters, so a larger growth is announced by
    // its beginning, while told_length_ still moves on to the full length.
    QAccessibleTextInsertEvent inserted(this, QtOffset(told_length_), ReaderText(told_length_, length));
    QAccessible::updateAccessibility(&inserted);
  }
  told_length_ = length;
}

int MemoView::LineCount() const { return static_cast<int>(std::min<int64_t>(store_.LineCount(), INT_MAX)); }

// Does not check the line number: the caller must pass a line that exists, as LineLength and
// LineColumns make sure of first.
QString MemoView::LineText(int line) const {
  const morvane::MemoStore::Span span = store_.LineSpan(line);
  return morvane::ToScreenText(store_.Read(span.start, span.length));
}

// The unit of a column depends on the line's size: a character of the decoded text up to
// kDecodedLineLimit, a byte above it. LineColumns and BytesBefore must make the same choice at the
// same limit, or columns would point to the wrong place.
int64_t MemoView::LineLength(int64_t line) const {
  if (line < 0 || line >= store_.LineCount()) return 0;
  const morvane::MemoStore::Span span = store_.LineSpan(line);
  return span.length > kDecodedLineLimit ? static_cast<int64_t>(span.length) : LineText(static_cast<int>(line)).size();
}

QString MemoView::LineColumns(int64_t line, int64_t from, int64_t count) const {
  if (line < 0 || line >= store_.LineCount() || count <= 0) return {};
  const morvane::MemoStore::Span span = store_.LineSpan(line);
  if (span.length > kDecodedLineLimit) {
    // Both ends are held inside the line: in a line of 70000 bytes, 80 columns from 69990 give the
    // last 10, and a start past the end gives nothing. Latin-1 makes one character of each byte,
    // which keeps columns equal to bytes.
    const uint64_t start = std::min<uint64_t>(static_cast<uint64_t>(from), span.length);
    const uint64_t length = std::min<uint64_t>(static_cast<uint64_t>(count), span.length - start);
    return QString::fromLatin1(store_.Read(span.start + start, length));
  }
  return LineText(static_cast<int>(line)).mid(from, count);
}

uint64_t MemoView::BytesBefore(int64_t line, int64_t column) const {
  const morvane::MemoStore::Span span = store_.LineSpan(line);
  if (span.length > kDecodedLineLimit) return static_cast<uint64_t>(column);
  // A short line's columns are characters: count the bytes of those before.
  const QString before = LineText(static_cast<int>(line)).left(column);
  const std::string bytes = store_.Read(span.start, span.length);
  // The line counts as UTF-8 if decoding and encoding it again gives the same bytes. With the
  // bytes C3 A9 3D, column 1 is then 2 bytes in. A lone E9 does not survive the round trip, so
  // there each character counts as one byte and column 1 is 1 byte in.
  const bool utf8 = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toUtf8() ==
                    QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return static_cast<uint64_t>(utf8 ? before.toUtf8().size() : before.size());
}

// Measures the actual characters, so the result also holds for a proportional font, where columns
// differ in width.
int MemoView::Width(int64_t line, int64_t from, int64_t count) const {
  return fontMetrics().horizontalAdvance(LineColumns(line, from, count));
}

// Decodes the whole text in one piece, whatever the length of its lines, so memory use grows with
// the text.
QString MemoView::PlainText() const { return morvane::ToScreenText(store_.Read(0, store_.size())); }

void MemoView::UpdateMetrics() {
  // Some bitmap faces report no useful average width: an "x" stands for a
  // column.
  viewport_.SetMetrics({viewport()->width(), viewport()->height(), fontMetrics().lineSpacing(),
                        fontMetrics().horizontalAdvance(QLatin1Char('x')), fontMetrics().horizontalAdvance(QLatin1Char(' '))});
  // A new size or font changes how many rows and columns fit, and with them the page steps and
  // ranges of the scroll bars.
  ShowViewport();
}

void MemoView::ShowViewport() {
  // Setting a range or value can emit valueChanged at once. Without the flag, the connected slots
  // would scroll the model to the clamped value, and a position beyond INT_MAX - 1 would be lost.
  showing_ = true;
  // By columns: a line of a GiB still fits the range.
  const auto clamp = [](int64_t value) { return static_cast<int>(std::min<int64_t>(value, INT_MAX - 1)); };
  verticalScrollBar()->setPageStep(viewport_.VisibleRows());
  // The range goes before the value, because a scroll bar forces a value into the range it has at
  // that moment.
  verticalScrollBar()->setRange(0, clamp(viewport_.LastFirstLine()));
  verticalScrollBar()->setValue(clamp(viewport_.first_line()));
  horizontalScrollBar()->setPageStep(clamp(viewport_.VisibleColumns()));
  horizontalScrollBar()->setRange(0, clamp(viewport_.LastFirstColumn()));
  horizontalScrollBar()->setValue(clamp(viewport_.first_column()));
  showing_ = false;
  viewport()->update();
  TellReadersOfTheCaret();
}

// Runs at each ShowViewport, also after mere scrolling or resizing, so it compares with what was
// last told and stays silent when nothing moved. An empty TextRange stands for no selection;
// losing one is therefore told once, with offsets 0 and 0.
void MemoView::TellReadersOfTheCaret() {
  if (!QAccessible::isActive()) return;  // nobody listens
  const morvane::MemoCaret& caret = viewport_.caret();
  const TextRange selection = caret.HasSelection() ? TextRange{caret.from(), caret.to()} : TextRange{};
  if (caret.caret() != told_caret_) {
    told_caret_ = caret.caret();
    QAccessibleTextCursorEvent moved(this, QtOffset(CursorOffset()));
    QAccessible::updateAccessibility(&moved);
  }
  if (selection != told_selection_) {
    told_selection_ = selection;
    const auto [start, end] = SelectionOffsets();
    QAccessibleTextSelectionEvent selected(this, QtOffset(start), QtOffset(end));
    QAccessible::updateAccessibility(&selected);
  }
}

// Each handler that reads the text goes through the memo's rule for a
// scratch file that fails (MemoFailures): no exception leaves Qt's event
// loop.
void MemoView::paintEvent(QPaintEvent*) {
  failures_.Guarded([this] { Paint(); });
}

void MemoView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  failures_.Guarded([this] { UpdateMetrics(); });
}

void MemoView::keyPressEvent(QKeyEvent* event) {
  failures_.Guarded([&] { OnKey(event); });
}

void MemoView::mousePressEvent(QMouseEvent* event) {
  failures_.Guarded([&] { OnMousePress(event); });
}

void MemoView::mouseMoveEvent(QMouseEvent* event) {
  failures_.Guarded([&] { OnMouseMove(event); });
}

void MemoView::wheelEvent(QWheelEvent* event) {
  failures_.Guarded([&] { OnWheel(event); });
}

// Waits for the event loop, so that the box, which runs a loop of its own, does not open inside
// the paint or key handler that failed. The view is the timer's context: if it is destroyed first,
// the call is dropped.
void MemoView::ShowFailureLater() {
  QTimer::singleShot(0, this, [this] {
    ShowViewport();  // emptied
    morvane::ShowErrorBox(window(), failures_.TakeFailure());
  });
}

void MemoView::Paint() {
  QPainter painter(viewport());
  const int height = viewport_.metrics().row_height;
  // Text is fetched from the first visible column for this many columns, so painting a very long
  // line costs no more than what is in view.
  const int64_t columns = viewport_.DrawnColumns();
  for (int64_t line = viewport_.first_line(); line < viewport_.EndOfView(); ++line) {
    const QRect row(0, viewport_.YOfLine(line), viewport()->width(), height);
    // The highlight is filled before the text is drawn, or it would cover the selected characters.
    if (const auto selected = viewport_.SelectionInRow(line)) {
      painter.fillRect(QRect(selected->left, row.top(), selected->right - selected->left, height), palette().highlight());
    }
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(row.adjusted(MemoViewport::kMargin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     LineColumns(line, viewport_.first_column(), columns));
  }
  if (hasFocus()) {
    // The caret, and a focus frame so that the focused memo can be told.
    if (const auto caret = viewport_.CaretPoint()) {
      painter.fillRect(QRect(caret->x, caret->y, 1, height), palette().color(QPalette::Text));
    }
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = viewport()->rect().adjusted(0, 0, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

// The caret and focus frame are painted only while the memo has focus, so gaining it needs a
// repaint. This only schedules one; the text is read later, in paintEvent, which is guarded.
void MemoView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

// Repaints to take the caret and focus frame away.
void MemoView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

QString MemoView::SelectedText() const {
  QString text;
  viewport_.ForEachCopiedPart(
      [&](const MemoViewport::ColumnSpan& selected) {
        // The end column is not included: a span from 3 to 7 gives 4 columns.
        text += LineColumns(selected.line, selected.start, selected.end - selected.start);
      },
      [&](std::string_view line_end) { text += QString::fromLatin1(line_end.data(), static_cast<qsizetype>(line_end.size())); });
  return text;
}

uint64_t MemoView::SelectedBytes() const { return viewport_.SelectedBytes(); }

void MemoView::CopySelection() {
  // Asked before any text is gathered. On a refusal the reason is shown and the clipboard keeps
  // what it had.
  if (!viewport_.MayCopy([this](std::string_view refusal) { morvane::ShowErrorBox(this, refusal); })) return;
  // As UTF-8 bytes, made line by line: no second copy of the text as UTF-16.
  QByteArray bytes;
  viewport_.ForEachCopiedPart(
      [&](const MemoViewport::ColumnSpan& selected) {
        // In pieces, so that a long line never stands whole in UTF-16 as well.
        for (int64_t at = selected.start; at < selected.end;) {
          // A piece is at most 1048576 columns: 2500000 columns are taken as two full pieces and
          // one of 402848. In a line over kDecodedLineLimit each column is a Latin-1 character of
          // its own, so a cut there never splits one.
          const int64_t piece = std::min<int64_t>(selected.end - at, int64_t{1} << 20);
          bytes += LineColumns(selected.line, at, piece).toUtf8();
          at += piece;
        }
      },
      [&](std::string_view line_end) { bytes.append(line_end.data(), static_cast<qsizetype>(line_end.size())); });
  auto* data = new QMimeData;
  // As plain text, which Qt offers under the targets other programs ask
  // for (UTF8_STRING, STRING, TEXT and text/plain on X11), and as UTF-8
  // text by name: one buffer, shared by all. On Wayland Qt offers only the
  // types named here, so the X11 names that GTK and Xwayland's programs
  // ask for are named too, STRING (Latin-1) where the text is Latin-1.
  data->setData(QStringLiteral("text/plain"), bytes);
  data->setData(QStringLiteral("text/plain;charset=utf-8"), bytes);
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    data->setData(QStringLiteral("UTF8_STRING"), bytes);
    data->setData(QStringLiteral("TEXT"), bytes);
    const QString text = QString::fromUtf8(bytes);
    const bool latin1 = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (latin1) data->setData(QStringLiteral("STRING"), text.toLatin1());
  }
  // The clipboard takes ownership of the data, so it is not deleted here.
  QApplication::clipboard()->setMimeData(data);
}

void MemoView::OnKey(QKeyEvent* event) {
  const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
  const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
  if (event->matches(QKeySequence::SelectAll)) {
    viewport_.SelectAll();
    return ShowViewport();
  }
  if (event->matches(QKeySequence::Copy)) return CopySelection();
  for (const auto& [key, navigation] : kNavigationKeys) {
    if (event->key() == key) {
      viewport_.PressKey(navigation, control, extend);
      return ShowViewport();
    }
  }
  // Keys not handled above go to the base class, which ignores those it has no use for, so that
  // they reach the parent widget.
  QAbstractScrollArea::keyPressEvent(event);
}

void MemoView::OnMousePress(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  const QPoint point = event->position().toPoint();
  // Without Shift the press starts afresh at this point; with it, the selection is extended to
  // here.
  viewport_.MoveCaret(viewport_.PositionAt({point.x(), point.y()}), (event->modifiers() & Qt::ShiftModifier) != 0);
  ShowViewport();
}

void MemoView::OnMouseMove(QMouseEvent* event) {
  // A move event carries no button of its own, so the buttons held down are asked for. Each move
  // extends the selection begun by the press.
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint point = event->position().toPoint();
  viewport_.MoveCaret(viewport_.PositionAt({point.x(), point.y()}), true);
  ShowViewport();
}

void MemoView::OnWheel(QWheelEvent* event) {
  const QPoint degrees = event->angleDelta();
  const bool sideways = degrees.x() != 0 || (event->modifiers() & Qt::ShiftModifier) != 0;
  // A vertical turn goes to the base class, which moves the scroll bar; its valueChanged slot then
  // scrolls the model.
  if (!sideways) return QAbstractScrollArea::wheelEvent(event);
  // One notch of a usual wheel is 120. A delta of -240 gives -2 steps, and the sign is turned
  // below, so the view moves right by twice kWheelColumns.
  const int steps = (degrees.x() != 0 ? degrees.x() : degrees.y()) / 120;
  viewport_.ScrollColumns(-int64_t{steps} * MemoViewport::kWheelColumns);
  ShowViewport();
  event->accept();
}

// Qt's accessibility interface takes int offsets. -1 is let through, as it stands for no
// character; offsets too large for an int become INT_MAX.
int MemoView::QtOffset(int64_t offset) { return static_cast<int>(std::clamp<int64_t>(offset, -1, INT_MAX)); }

// Like the other reader functions below, answers with a harmless fixed value when reading the text
// fails, since the caller is Qt's accessibility code, which no exception may enter.
int64_t MemoView::ReaderLength() const {
  return failures_.Guarded([this] { return reader_text_.Length(); }, int64_t{0});
}

int64_t MemoView::ReaderOffsetOf(Position position) const {
  return failures_.Guarded([&] { return reader_text_.OffsetOf(position); }, int64_t{0});
}

MemoView::Position MemoView::ReaderPositionOf(int64_t offset) const {
  return failures_.Guarded([&] { return reader_text_.PositionOf(offset); }, Position{});
}

// Both ends are found in one guarded call, so a failure gives the pair 0, 0 and never one real end
// with one fallback.
std::pair<int64_t, int64_t> MemoView::ReaderLineAround(int64_t offset) const {
  return failures_.Guarded(
      [&] {
        const int64_t line = reader_text_.PositionOf(offset).line;
        return std::pair<int64_t, int64_t>{reader_text_.LineStart(line), reader_text_.LineEnd(line)};
      },
      std::pair<int64_t, int64_t>{0, 0});
}

QString MemoView::ReaderText(int64_t start, int64_t end) const {
  return failures_.Guarded(
      [&] {
        const int64_t length = reader_text_.Length();
        // The start is clamped first, because the bounds of the end rest on it. In a text of 100
        // characters, 90 to -1 becomes 90 to 100, and 20 to 5 becomes the empty range at 20.
        start = std::clamp<int64_t>(start, 0, length);
        end = std::clamp<int64_t>(end < 0 ? length : end, start, std::min(length, start + kReaderTextLimit));
        QString text;
        if (store_.AsciiOnly()) return AsciiReaderText(start, end);
        for (Position at = reader_text_.PositionOf(start); start < end;) {
          // Past the last column stands the line end, which counts as one offset however many
          // bytes it has. For the lines "né" and "x", offsets 1 to 4 give "é", a line feed and
          // "x".
          if (at.column >= LineLength(at.line)) {
            text += QLatin1Char('\n');
            ++start;
            at = {at.line + 1, 0};
            continue;
          }
          const int64_t piece = std::min(LineLength(at.line) - at.column, end - start);
          text += LineColumns(at.line, at.column, piece);
          start += piece;
          at.column += piece;
        }
        return text;
      },
      QString());
}

// Every byte one character: the text is read in big pieces, each CR LF one
// line end, instead of line by line.
QString MemoView::AsciiReaderText(int64_t start, int64_t end) const {
  const Position from = reader_text_.PositionOf(start);
  uint64_t byte = store_.LineSpan(from.line).start + static_cast<uint64_t>(from.column);
  QString text;
  text.reserve(static_cast<qsizetype>(end - start));
  while (start < end) {
    // A character takes at most two bytes, when it is a CR LF, so twice the count is enough: 4
    // characters ask for 10 bytes. The cap of 1 MiB keeps each read small.
    const uint64_t wanted = std::min<uint64_t>(2 * static_cast<uint64_t>(end - start) + 2, uint64_t{1} << 20);
    const std::string bytes = store_.Read(byte, wanted);
    if (bytes.empty()) break;
    // A CR that may be the first half of a CR LF waits for the next piece.
    size_t limit = bytes.size();
    if (bytes.back() == '\r' && byte + bytes.size() < store_.size()) --limit;
    size_t used = 0;
    while (used < limit && start < end) {
      const size_t line_end = bytes.find("\r\n", used);
      const size_t stop = std::min({line_end == std::string::npos ? limit : line_end, limit,
                                    used + static_cast<size_t>(end - start)});
      text += morvane::ToScreenText(std::string_view(bytes).substr(used, stop - used));
      start += static_cast<int64_t>(stop - used);
      used = stop;
      // The line end is added only if the range still has room for it; a range that stops right
      // before it ends without a line feed.
      if (used == line_end && start < end) {
        text += QLatin1Char('\n');
        ++start;
        used += 2;
      }
    }
    if (used == 0) break;  // nothing more to read
    // Moves on by what was used, not by what was read, so a CR held back is read again together
    // with the byte after it.
    byte += used;
  }
  return text;
}

// Without a selection both offsets are 0, which TellReadersOfTheCaret passes on as an empty range.
std::pair<int64_t, int64_t> MemoView::SelectionOffsets() const {
  if (!viewport_.caret().HasSelection()) return {0, 0};
  return {ReaderOffsetOf(viewport_.caret().from()), ReaderOffsetOf(viewport_.caret().to())};
}

int64_t MemoView::CursorOffset() const { return ReaderOffsetOf(viewport_.caret().caret()); }

void MemoView::SelectForReader(int64_t start, int64_t end) {
  failures_.Guarded([&] {
    // The first move sets the fixed end of the selection and the second stretches it: 10 to 14
    // leaves the caret at 14. With equal offsets only the caret moves, and any selection is
    // dropped.
    viewport_.MoveCaret(reader_text_.PositionOf(start), false);
    if (end != start) viewport_.MoveCaret(reader_text_.PositionOf(end), true);
    ShowViewport();
  });
}

QRect MemoView::ReaderCharacterRect(int64_t offset) const {
  return failures_.Guarded(
      [&]() -> QRect {
        const MemoViewport::Box box = viewport_.CharacterBox(reader_text_.PositionOf(offset));
        // Readers work in screen coordinates, so the corner is mapped from the viewport; the size
        // needs no change.
        return {viewport()->mapToGlobal(QPoint(box.x, box.y)), QSize(box.width, box.height)};
      },
      QRect());
}

int64_t MemoView::ReaderOffsetAt(QPoint global) const {
  const QPoint point = viewport()->mapFromGlobal(global);
  // A point outside the viewport is on no character, which -1 says; a failed read gives the same
  // answer.
  if (!viewport()->rect().contains(point)) return -1;
  return failures_.Guarded([&] { return reader_text_.OffsetOf(viewport_.CharacterAt({point.x(), point.y()})); },
                           int64_t{-1});
}

}  // namespace morvane
