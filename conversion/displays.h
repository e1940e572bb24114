// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_list.h"

namespace morvane {

// A read-only multi-line text display. Its whole text is the concatenation
// of what was appended since it was last emptied or set; a line is appended
// with CR LF after it.
class TextDisplay {
 public:
  virtual ~TextDisplay() = default;
  virtual void Clear() = 0;
  virtual void SetText(std::string_view text) = 0;
  virtual void Append(std::string_view text) = 0;

  void AppendLine(std::string_view line);
};

// A one-line text.
class LabelDisplay {
 public:
  virtual ~LabelDisplay() = default;
  virtual void SetText(std::string_view text) = 0;
};

// The file list, which the run works through in order.
class FileListDisplay {
 public:
  virtual ~FileListDisplay() = default;
  virtual void SetEntries(std::vector<ListedFile> entries) = 0;
  virtual const std::vector<ListedFile>& Entries() const = 0;
};

// The Convert button.
class ButtonDisplay {
 public:
  virtual ~ButtonDisplay() = default;
  virtual void SetEnabled(bool enabled) = 0;
};

// The displays of the main window that the two commands read and write.
struct MainDisplays {
  FileListDisplay& ListBox1;  // the file list
  TextDisplay& Memo1;         // the file count
  TextDisplay& Memo2;         // the converted lines of the current file
  TextDisplay& Memo3;         // the rejected files
  TextDisplay& Memo4;         // the written files, across runs
  LabelDisplay& Label1;       // the error summary
  LabelDisplay& Label2;       // the progress
  ButtonDisplay& Button1;     // Convert, enabled by a listing that found files
};

// Displays for a run that nobody watches (the batch tool): they drop what
// they are given, so that no file is ever held in memory for them.
class DiscardingText : public TextDisplay {
 public:
  void Clear() override {}
  void SetText(std::string_view) override {}
  void Append(std::string_view) override {}
};

class DiscardingLabel : public LabelDisplay {
 public:
  void SetText(std::string_view) override {}
};

class DiscardingButton : public ButtonDisplay {
 public:
  void SetEnabled(bool) override {}
};

// The file list held in memory, as a run without a window needs it.
class HeldFileList : public FileListDisplay {
 public:
  void SetEntries(std::vector<ListedFile> new_entries) override { entries = std::move(new_entries); }
  const std::vector<ListedFile>& Entries() const override { return entries; }

  std::vector<ListedFile> entries;
};

}  // namespace morvane
