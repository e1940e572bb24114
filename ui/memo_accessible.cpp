// SPDX-License-Identifier: MIT
#include "memo_accessible.h"

#include <algorithm>

#include "accessible_factory.h"
#include "memo_view.h"

namespace morvane {

MemoAccessible::MemoAccessible(MemoView* memo) : QAccessibleWidget(memo, QAccessible::EditableText) {}

void MemoAccessible::Install() { InstallAccessibleFactory<MemoView, MemoAccessible>(); }

MemoView* MemoAccessible::memo() const { return static_cast<MemoView*>(widget()); }

void* MemoAccessible::interface_cast(QAccessible::InterfaceType type) {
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
  if (text_kind == QAccessible::Value) return memo()->AccessibleExcerpt().text;
  return QAccessibleWidget::text(text_kind);
}

void MemoAccessible::selection(int selection_index, int* start_offset, int* end_offset) const {
  *start_offset = *end_offset = 0;
  if (selection_index != 0) return;
  const auto [start, end] = memo()->SelectionOffsets();
  *start_offset = start;
  *end_offset = end;
}

int MemoAccessible::selectionCount() const {
  const auto [start, end] = memo()->SelectionOffsets();
  return end > start ? 1 : 0;
}

// The memo is read-only to its users' tools too: only reading is offered.
void MemoAccessible::addSelection(int, int) {}
void MemoAccessible::removeSelection(int) {}
void MemoAccessible::setSelection(int, int, int) {}
void MemoAccessible::setCursorPosition(int) {}
void MemoAccessible::scrollToSubstring(int, int) {}

int MemoAccessible::cursorPosition() const { return memo()->CursorOffset(); }

QString MemoAccessible::text(int start_offset, int end_offset) const {
  const QString all = memo()->AccessibleExcerpt().text;
  start_offset = std::clamp(start_offset, 0, static_cast<int>(all.size()));
  end_offset = end_offset < 0 ? static_cast<int>(all.size()) : std::clamp(end_offset, start_offset, static_cast<int>(all.size()));
  return all.mid(start_offset, end_offset - start_offset);
}

int MemoAccessible::characterCount() const { return static_cast<int>(memo()->AccessibleExcerpt().text.size()); }

QRect MemoAccessible::characterRect(int) const { return {}; }

int MemoAccessible::offsetAtPoint(const QPoint&) const { return -1; }

// One run, without attributes of its own, over the whole text: a reader
// that builds a line from the runs (Orca) gets every character of it.
QString MemoAccessible::attributes(int, int* start_offset, int* end_offset) const {
  *start_offset = 0;
  *end_offset = characterCount();
  return {};
}

}  // namespace morvane
