// SPDX-License-Identifier: MIT
#include "qt_displays.h"

#include <QLabel>
#include <QListWidget>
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

void QtFileListDisplay::SetEntries(std::vector<ListedFile> entries) {
  entries_ = std::move(entries);
  widget_->clear();
  // Each item is complete before the list takes it: a change to an item in
  // the list makes the view lay out every item again, which over a big
  // folder grows with the square of its names.
  for (const ListedFile& file : entries_) {
    auto* item = new QListWidgetItem(ToScreenText(file.listed_name));
    item->setSizeHint(QSize(0, kItemHeight));
    item->setToolTip(item->text());  // a long name is cut off in the narrow list
    widget_->addItem(item);
  }
}

void QtButtonDisplay::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }

}  // namespace morvane
