// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>

namespace morvane {

class MemoView;

// What a screen reader is told of a memo: a read-only text whose content,
// caret and selection it can read through Qt's text interface. The text is
// the part of the memo in view (MemoView::AccessibleExcerpt), which follows
// the caret, so that a text of any size is told in bounded memory; offsets
// count its characters.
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

 private:
  MemoView* memo() const;
};

}  // namespace morvane
