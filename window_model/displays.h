// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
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
  virtual void SetEntries(ListedFiles entries) = 0;
  virtual const ListedFiles& Entries() const = 0;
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

}  // namespace morvane
