// SPDX-License-Identifier: MIT
#include "qt_displays.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "screen_text.h"

namespace morvane {

void QtLabelDisplay::SetText(std::string_view text) {
  widget_->setText(ToScreenText(text));
  widget_->adjustSize();
}

void QtFileListDisplay::SetEntries(std::vector<ListedFile> entries) {
  entries_ = std::move(entries);
  widget_->clear();
  for (const ListedFile& file : entries_) {
    auto* item = new QListWidgetItem(ToScreenText(file.listed_name), widget_);
    item->setSizeHint(QSize(0, kItemHeight));
  }
}

void QtButtonDisplay::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }

}  // namespace morvane
