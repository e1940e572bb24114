// SPDX-License-Identifier: MIT
#include "qt_displays.h"

#include <QLabel>
#include <QAccessible>
#include <QEvent>
#include <QListWidget>
#include <QSignalBlocker>
#include <QPushButton>

#include "screen_text.h"

namespace morvane {

QtLabelDisplay::QtLabelDisplay(QLabel* widget) : widget_(widget), empty_size_(widget->size()) {
  // A screen reader hears the text the label shows as its name (and is told
  // when it changes: a label without a name of its own says so at each new
  // text); the designed name says what the label is for.
  widget->setAccessibleDescription(widget->accessibleName());
  widget->setAccessibleName(QString());
}

void QtLabelDisplay::SetText(std::string_view text) {
  widget_->setText(ToScreenText(text));
  if (text.empty()) {
    widget_->resize(empty_size_);  // adjustSize() would give an empty label a wide default
  } else {
    widget_->adjustSize();
  }
}

namespace {
// What an empty list tells a screen reader beside its name.
constexpr const char* kNoItemsDescription = "No items";
}  // namespace

QtFileListDisplay::QtFileListDisplay(QListWidget* widget) : widget_(widget) {
  widget_->setAccessibleDescription(QString::fromLatin1(kNoItemsDescription));
  widget_->installEventFilter(&current_item_on_focus_);
}

bool QtFileListDisplay::CurrentItemOnFocus::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    auto* list = static_cast<QListWidget*>(watched);
    if (list->currentRow() >= 0 && QAccessible::isActive()) {
      QAccessibleEvent focus(list, QAccessible::Focus);
      focus.setChild(list->currentRow());
      QAccessible::updateAccessibility(&focus);
    }
  }
  return false;
}

void QtFileListDisplay::SetEntries(ListedFiles entries) {
  entries_ = std::move(entries);
  widget_->clear();
  // Each item is complete before the list takes it: a change to an item in
  // the list makes the view lay out every item again, which over a big
  // folder grows with the square of its names.
  for (const ListedFile& file : entries_) {
    auto* item = new QListWidgetItem(ToScreenText(file.listed_name()));
    item->setSizeHint(QSize(0, kItemHeight));
    item->setToolTip(item->text());  // a long name is cut off in the narrow list
    widget_->addItem(item);
  }
  // A reader that comes to the list hears its first name (told as the list
  // takes the focus), and an empty list says it is empty; the current item
  // is not selected. The view hears nothing of it: a list view tells
  // readers its new current item as focused whether or not the list has
  // the focus, and a reader would then believe the user is in the list.
  if (!entries_.empty()) {
    const QSignalBlocker unheard(widget_->selectionModel());
    widget_->setCurrentRow(0, QItemSelectionModel::NoUpdate);
  }
  widget_->setAccessibleDescription(entries_.empty() ? QString::fromLatin1(kNoItemsDescription) : QString());
}

void QtButtonDisplay::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }

}  // namespace morvane
