// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>

#include <string>
#include <vector>

#include "displays.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace morvane {

// A label that sizes itself to its text, as designed; empty, it takes its
// designed empty size again, so that it never covers the controls beside
// it.
class QtLabelDisplay : public LabelDisplay {
 public:
  explicit QtLabelDisplay(QLabel* widget);
  void SetText(std::string_view text) override;

 private:
  QLabel* widget_;
  QSize empty_size_;  // as the layout gives it
};

// The file list, shown in the order given: the widget never sorts it.
class QtFileListDisplay : public FileListDisplay {
 public:
  static constexpr int kItemHeight = 13;

  explicit QtFileListDisplay(QListWidget* widget) : widget_(widget) {}
  void SetEntries(std::vector<ListedFile> entries) override;
  const std::vector<ListedFile>& Entries() const override { return entries_; }

 private:
  QListWidget* widget_;
  std::vector<ListedFile> entries_;
};

class QtButtonDisplay : public ButtonDisplay {
 public:
  explicit QtButtonDisplay(QPushButton* widget) : widget_(widget) {}
  void SetEnabled(bool enabled) override;

 private:
  QPushButton* widget_;
};

}  // namespace morvane
