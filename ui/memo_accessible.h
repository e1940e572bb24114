// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>

namespace morvane {

class MemoView;

// What a screen reader is told of a memo: a read-only text whose content,
// caret and selection it reads through Qt's text interface, by offsets in
// the memo's whole text (MemoView::ReaderText), stable whatever is in view;
// a question hands out at most MemoView::kReaderTextLimit characters, so
// that a text of any size is read in bounded memory. A reader may move the
// caret and select, as the keyboard does.
class MemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit MemoAccessible(MemoView* memo);

  // Makes Qt use this for every memo; done once.
  static void Install();

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::State state() const override;

  // QAccessibleTextInterface
  void selection(int selection_index, int* start_offset, int* end_offset) const override;
  int selectionCount() const override;
  void addSelection(int start_offset, int end_offset) override;
  void removeSelection(int selection_index) override;
  void setSelection(int selection_index, int start_offset, int end_offset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(QAccessible::Text text_kind) const override;
  QString text(int start_offset, int end_offset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int start_index, int end_index) override;
  QString attributes(int offset, int* start_offset, int* end_offset) const override;
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                           int* end_offset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                          int* end_offset) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start_offset,
                       int* end_offset) const override;

 private:
  MemoView* memo() const;
  // The unit of `boundary` that `offset` is in, as offsets; empty at the end.
  std::pair<int64_t, int64_t> UnitAround(int64_t offset, QAccessible::TextBoundaryType boundary) const;
};

}  // namespace morvane
