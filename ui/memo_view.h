// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractScrollArea>
#include <QTimer>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "displays.h"
#include "memo_caret.h"
#include "memo_failures.h"
#include "memo_store.h"
#include "memo_reader_text.h"
#include "memo_text_units.h"
#include "memo_viewport.h"

namespace morvane {

// A read-only memo for texts of any size: its bytes live in a morvane::MemoStore
// (bounded memory) and only the lines in view become screen text, so that
// tens of thousands of converted lines, or one line of a GiB, show at once.
// It has a caret that the keyboard and the mouse move, scrolls sideways to
// follow it (by columns, also with Shift+wheel and horizontal wheels),
// selects by character with the mouse and Shift, and copies with Ctrl+C.
class MemoView : public QAbstractScrollArea, public morvane::TextDisplay, private morvane::MemoColumns {
  Q_OBJECT

 public:
  // Copying more than this at once is refused rather than filling memory.
  static constexpr uint64_t kCopyLimit = morvane::MemoViewport::kCopyLimit;

  // A place in the text: a line and a column (a character of it).
  using Position = morvane::MemoCaret::Position;

  explicit MemoView(QWidget* parent = nullptr);

  void Clear() override;
  void SetText(std::string_view text) override;
  void Append(std::string_view text) override;

  // The whole text as shown, lines joined by '\n'.
  QString PlainText() const;
  int LineCount() const;
  QString LineText(int line) const;

  Position caret() const { return viewport_.caret().caret(); }
  int64_t FirstVisibleColumn() const { return viewport_.first_column(); }
  QString SelectedText() const;  // as Copy gives it

  morvane::MemoStore& store() { return store_; }

  // How many bytes of the text the selection holds.
  uint64_t SelectedBytes() const;

  // What a screen reader reads: the whole text by offsets (lines joined by
  // '\n', MemoReaderText), in pieces of at most kReaderTextLimit characters
  // a question, so that a text of any size is read in bounded memory. Each
  // call goes through the memo's rule for a failing scratch file.
  static constexpr int64_t kReaderTextLimit = int64_t{1} << 20;
  int64_t ReaderLength() const;
  // An offset as Qt's accessibility takes it (an int, -1 for none).
  static int QtOffset(int64_t offset);
  int64_t ReaderOffsetOf(Position position) const;
  Position ReaderPositionOf(int64_t offset) const;
  // The line an offset is in: its first and one-past-last offsets, its
  // line end included.
  std::pair<int64_t, int64_t> ReaderLineAround(int64_t offset) const;
  QString ReaderText(int64_t start, int64_t end) const;
  // The selected range (empty when nothing is selected) and the caret.
  std::pair<int64_t, int64_t> SelectionOffsets() const;
  int64_t CursorOffset() const;
  // A reader moves the caret (start == end) or selects, as the keyboard
  // would, and the view follows.
  void SelectForReader(int64_t start, int64_t end);
  // Where a character is on the screen while it is in view (else empty),
  // and the offset under a point of the screen (-1 off the text).
  QRect ReaderCharacterRect(int64_t offset) const;
  int64_t ReaderOffsetAt(QPoint global) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // Its columns: a character of a line short enough to decode, else a byte.
  int64_t LineLength(int64_t line) const override;
  uint64_t BytesBefore(int64_t line, int64_t column) const override;
  int Width(int64_t line, int64_t from, int64_t count) const override;
  // Columns [from, from + count) of a line as screen text.
  QString LineColumns(int64_t line, int64_t from, int64_t count) const;
  // The view's size and font, the scroll bars and the drawing after the
  // viewport changed.
  void UpdateMetrics();
  void ShowViewport();
  void CopySelection();
  // The handlers, each run under the memo's rule for a failing scratch file.
  void Paint();
  void OnKey(QKeyEvent* event);
  void OnMousePress(QMouseEvent* event);
  void OnMouseMove(QMouseEvent* event);
  void OnWheel(QWheelEvent* event);
  void ShowFailureLater();
  QString AsciiReaderText(int64_t start, int64_t end) const;
  // A moved caret or a changed selection is told to screen readers.
  void TellReadersOfTheCaret();
  // A change of the text is told once it has settled (after a pause of
  // kReaderTextSettlesMilliseconds), never at every piece a run appends:
  // what was removed since, then what was added, each carrying at most
  // kReaderTextLimit characters.
  void TextChanged(bool emptied);
  void TellReadersOfTheText();

  morvane::MemoStore store_;
  morvane::MemoViewport viewport_;  // the caret, the selection and what is in view
  // A failure to read the store: the memo emptied, the failure shown once
  // the handler that met it has returned.
  morvane::MemoFailures failures_{store_, viewport_, [this] { ShowFailureLater(); }};
  morvane::MemoReaderText reader_text_{store_, *this, false};
  QTimer* text_settles_ = nullptr;
  int64_t told_length_ = 0;        // the text's length as readers were last told
  bool emptied_since_told_ = false;
  Position told_caret_;  // as screen readers were last told
  morvane::TextRange told_selection_;
  bool showing_ = false;            // the scroll bars are being set from the viewport
};

}  // namespace morvane
