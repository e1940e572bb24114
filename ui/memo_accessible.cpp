// SPDX-License-Identifier: MIT
#include "memo_accessible.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "accessible_factory.h"
#include "memo_view.h"

namespace morvane {

// The role is editable text, for a caret and a selection, while state() marks the text read-only.
// The object stores no text: it passes questions on to the memo and narrows the 64-bit offsets
// with QtOffset.
MemoAccessible::MemoAccessible(MemoView* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

void MemoAccessible::Install() { InstallAccessibleFactory<MemoView, MemoAccessible>(); }

MemoView* MemoAccessible::memo() const { return static_cast<MemoView*>(widget()); }

void* MemoAccessible::interface_cast(QAccessible::InterfaceType type) {
  // The text interface is a second base class, so the pointer must be adjusted by this cast before
  // it becomes void*. Without the branch Qt would find no text interface here.
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State MemoAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.readOnly = true;
  state.multiLine = true;
  state.selectableText = true;
  return state;
}

QString MemoAccessible::text(QAccessible::Text text_kind) const {
  if (text_kind == QAccessible::Value) return memo()->ReaderText(0, MemoView::kReaderTextLimit);
  return QAccessibleWidget::text(text_kind);
}

void MemoAccessible::selection(int selection_index, int* start_offset, int* end_offset) const {
  *start_offset = *end_offset = 0;
  // Both offsets are already zero, so an index other than 0 yields an empty range and not stale
  // values.
  if (selection_index != 0) return;
  const auto [start, end] = memo()->SelectionOffsets();
  *start_offset = MemoView::QtOffset(start);
  *end_offset = MemoView::QtOffset(end);
}

int MemoAccessible::selectionCount() const {
  const auto [start, end] = memo()->SelectionOffsets();
  return end > start ? 1 : 0;
}

// A reader selects and moves the caret as the keyboard would; the text
// stays read-only.
void MemoAccessible::addSelection(int start_offset, int end_offset) { memo()->SelectForReader(start_offset, end_offset); }
void MemoAccessible::removeSelection(int selection_index) {
  // Selecting from the caret to itself drops the selection and leaves the caret where it is.
  if (selection_index == 0) memo()->SelectForReader(memo()->CursorOffset(), memo()->CursorOffset());
}
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the signature is Qt's.
void MemoAccessible::setSelection(int selection_index, int start_offset, int end_offset) {
  if (selection_index == 0) memo()->SelectForReader(start_offset, end_offset);
}
void MemoAccessible::setCursorPosition(int position) { memo()->SelectForReader(position, position); }
// The view follows the caret, so moving the caret to the start is what scrolls; the end is not
// used.
void MemoAccessible::scrollToSubstring(int start_index, int) { memo()->SelectForReader(start_index, start_index); }

int MemoAccessible::cursorPosition() const { return MemoView::QtOffset(memo()->CursorOffset()); }

QString MemoAccessible::text(int start_offset, int end_offset) const { return memo()->ReaderText(start_offset, end_offset); }

int MemoAccessible::characterCount() const { return MemoView::QtOffset(memo()->ReaderLength()); }

QRect MemoAccessible::characterRect(int offset) const { return memo()->ReaderCharacterRect(offset); }

int MemoAccessible::offsetAtPoint(const QPoint& point) const { return MemoView::QtOffset(memo()->ReaderOffsetAt(point)); }

// One run, without attributes of its own, over each line: a reader that
// builds a line from the runs (Orca) gets every character of it.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the signature is Qt's.
QString MemoAccessible::attributes(int offset, int* start_offset, int* end_offset) const {
  // An empty last line has start equal to end, so the run is widened: 5 to 5 becomes 5 to 6, and a
  // reader stepping from run to run still moves on.
  const auto [start, end] = memo()->ReaderLineAround(offset);
  *start_offset = MemoView::QtOffset(start);
  *end_offset = MemoView::QtOffset(std::max(end, start + 1));
  return {};
}

std::pair<int64_t, int64_t> MemoAccessible::UnitAround(int64_t offset, QAccessible::TextBoundaryType boundary) const {
  const int64_t length = memo()->ReaderLength();
  // The offset equal to the length gets an empty unit, which is how textAfterOffset comes to
  // return nothing at the end.
  if (offset < 0 || offset >= length) return {length, length};
  switch (boundary) {
    case QAccessible::CharBoundary: return {offset, offset + 1};
    case QAccessible::NoBoundary: return {0, length};
    case QAccessible::WordBoundary: {
      // A word and the blanks after it, within its line (a line end is a
      // word of its own), as readers step by words.
      const auto [line_start, line_end] = memo()->ReaderLineAround(offset);
      const QString line = memo()->ReaderText(line_start, line_end);
      const auto at = static_cast<qsizetype>(offset - line_start);
      // ReaderText cuts a very long line at kReaderTextLimit characters; a place beyond the cut
      // counts as a word of one character.
      if (at >= line.size() || line[at] == QLatin1Char('\n')) return {offset, offset + 1};
      qsizetype start = at;
      if (line[at].isSpace()) {
        while (start > 0 && line[start - 1].isSpace()) --start;  // blanks go with the word before them
      }
      while (start > 0 && !line[start - 1].isSpace()) --start;
      // In "one  two\n", offset 4 (the second blank) walks back to 0 and forward over both blanks,
      // giving 0 to 5; offset 6 gives 5 to 8, without the line end. Blanks that open a line have
      // no word before them and form a unit of their own.
      qsizetype end = start;
      while (end < line.size() && !line[end].isSpace()) ++end;
      while (end < line.size() && line[end].isSpace() && line[end] != QLatin1Char('\n')) ++end;
      return {line_start + start, line_start + end};
    }
    default: return memo()->ReaderLineAround(offset);  // lines, and sentences and paragraphs as lines
  }
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the signature is Qt's.
QString MemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                                     int* end_offset) const {
  const auto [start, end] = UnitAround(offset, boundary);
  *start_offset = MemoView::QtOffset(start);
  *end_offset = MemoView::QtOffset(end);
  return memo()->ReaderText(start, end);
}

QString MemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                                         int* end_offset) const {
  // The unit before is the one holding the character just ahead of this unit's start. By lines in
  // "ab\ncd", offset 4 is in 3 to 5, so offset 2 is looked up and gives "ab\n". An offset past the
  // end is first brought back to the length.
  const auto [at_start, at_end] = UnitAround(std::min<int64_t>(offset, memo()->ReaderLength()), boundary);
  if (at_start <= 0) {
    *start_offset = *end_offset = 0;
    return {};
  }
  return textAtOffset(MemoView::QtOffset(at_start - 1), boundary, start_offset, end_offset);
}

QString MemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                                        int* end_offset) const {
  const auto [at_start, at_end] = UnitAround(offset, boundary);
  // A unit's end is the first offset of the next one. By lines in "ab\ncd", offset 1 ends at 3,
  // which gives "cd"; offset 4 ends at 5, which gives an empty text.
  return textAtOffset(MemoView::QtOffset(at_end), boundary, start_offset, end_offset);
}

}  // namespace morvane
