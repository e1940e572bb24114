// SPDX-License-Identifier: MIT
#include "qt_displays.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "screen_text.h"

namespace morvane {

QtLabelDisplay::QtLabelDisplay(QLabel* widget) : widget_(widget), empty_size_(widget->size()) {}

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
  for (const ListedFile& file : entries_) {
    auto* item = new QListWidgetItem(ToScreenText(file.listed_name), widget_);
    item->setSizeHint(QSize(0, kItemHeight));
    item->setToolTip(item->text());  // a long name is cut off in the narrow list
  }
}

void QtButtonDisplay::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }

}  // namespace morvane
