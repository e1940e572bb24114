#include "qt_displays.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "screen_text.h"

namespace morvane {

void QtTextDisplay::Clear() {
  text_.clear();
  widget_->clear();
}

void QtTextDisplay::SetText(std::string_view text) {
  text_ = text;
  ScheduleRefresh();
}

void QtTextDisplay::Append(std::string_view text) {
  text_.append(text);
  ScheduleRefresh();
}

void QtTextDisplay::ScheduleRefresh() {
  if (refresh_pending_) return;
  refresh_pending_ = true;
  QTimer::singleShot(0, widget_, [this] {
    refresh_pending_ = false;
    widget_->setPlainText(ToScreenText(text_));
  });
}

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
