// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractScrollArea>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "displays.h"
#include "memo_caret.h"
#include "memo_failures.h"
#include "memo_store.h"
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
  QString SelectedText() const;  // lines joined by '\n'

  morvane::MemoStore& store() { return store_; }

  // How many bytes of the text the selection holds.
  uint64_t SelectedBytes() const;

  // What a screen reader reads: the lines in view, each from the first
  // column in view and up to kAccessibleColumns long, joined by '\n'; so
  // that it stays small for a text of any size. The caret is always in it.
  static constexpr int64_t kAccessibleColumns = 4096;
  struct Excerpt {
    QString text;
    int64_t first_line = 0;
    int64_t first_column = 0;
    std::vector<int> line_starts;  // in text, for each line, and one past the end
    // A place in the text as an offset into the excerpt, clamped into it.
    int OffsetOf(Position position) const;
  };
  Excerpt AccessibleExcerpt() const;
  // In characters of AccessibleExcerpt(): the selected range (empty when
  // nothing is selected) and where the caret is.
  std::pair<int, int> SelectionOffsets() const;
  int CursorOffset() const;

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
  std::vector<int> Advances(int64_t line, int64_t from, int64_t count) const override;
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
  Excerpt ReadExcerpt() const;
  void TellFailureLater(const std::string& message);
  // A moved caret or a changed selection is told to screen readers.
  void TellReadersOfTheCaret();

  morvane::MemoStore store_;
  morvane::MemoViewport viewport_;  // the caret, the selection and what is in view
  // A failure to read the store: the memo emptied, the failure shown once
  // the handler that met it has returned.
  morvane::MemoFailures failures_{store_, viewport_, [this](const std::string& message) { TellFailureLater(message); }};
  std::string failure_to_show_;
  Position told_caret_;  // as screen readers were last told
  morvane::TextRange told_selection_;
  bool showing_ = false;            // the scroll bars are being set from the viewport
};

}  // namespace morvane
