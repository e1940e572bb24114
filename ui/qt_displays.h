#pragma once

#include <string>
#include <vector>

#include "displays.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace morvane {

// A memo. It keeps the bytes; the widget shows them once the event loop gets
// control again, so that a file's lines reach the screen in one batch.
class QtTextDisplay : public TextDisplay {
 public:
  explicit QtTextDisplay(QPlainTextEdit* widget) : widget_(widget) {}
  void Clear() override;
  void SetText(std::string_view text) override;
  void Append(std::string_view text) override;

  const std::string& text() const { return text_; }

 private:
  void ScheduleRefresh();

  QPlainTextEdit* widget_;
  std::string text_;
  bool refresh_pending_ = false;
};

// A label that grows with its text.
class QtLabelDisplay : public LabelDisplay {
 public:
  explicit QtLabelDisplay(QLabel* widget) : widget_(widget) {}
  void SetText(std::string_view text) override;

 private:
  QLabel* widget_;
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
