// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractScrollArea>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "displays.h"

// A read-only memo for many lines: it keeps the bytes and an index of its
// lines, and turns into screen text only the lines in view, so that tens of
// thousands of converted lines are shown at once. Lines can be selected with
// the mouse or Ctrl+A and copied with Ctrl+C.
class MemoView : public QAbstractScrollArea, public morvane::TextDisplay {
  Q_OBJECT

 public:
  explicit MemoView(QWidget* parent = nullptr);

  void Clear() override;
  void SetText(std::string_view text) override;
  void Append(std::string_view text) override;

  // The whole text as shown, lines joined by '\n'.
  QString toPlainText() const;
  int lineCount() const;
  QString lineText(int line) const;
  // For screen readers, in characters of toPlainText(): the selected range
  // (empty when nothing is selected) and where the caret is (the start of
  // the current line).
  std::pair<int, int> SelectionOffsets() const;
  int CursorOffset() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  std::string_view Line(int line) const;
  int RowHeight() const;
  int VisibleRows() const;
  int LineAt(int y) const;
  void IndexNewLines(size_t appended_from);
  void UpdateScrollBar();
  void Select(int anchor, int current);
  void CopySelection() const;
  int LineOffset(int line) const;  // in characters of toPlainText()

  std::string text_;
  std::vector<size_t> line_ends_;  // where each CR LF begins
  size_t line_start_ = 0;          // where the line after the last CR LF begins
  int anchor_ = -1, current_ = -1;  // the selected lines, both ends included
};
