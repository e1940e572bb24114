// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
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

  explicit QtFileListDisplay(QListWidget* widget);
  void SetEntries(ListedFiles entries) override;
  const ListedFiles& Entries() const override { return entries_; }

 private:
  // Tells a screen reader of the current item when the list takes the
  // focus (the list itself tells only of its own focus).
  class CurrentItemOnFocus : public QObject {
   public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
  };

  QListWidget* widget_;
  CurrentItemOnFocus current_item_on_focus_;
  ListedFiles entries_;
};

class QtButtonDisplay : public ButtonDisplay {
 public:
  explicit QtButtonDisplay(QPushButton* widget) : widget_(widget) {}
  void SetEnabled(bool enabled) override;

 private:
  QPushButton* widget_;
};

}  // namespace morvane
