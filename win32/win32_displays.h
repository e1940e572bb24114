// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "built_form.h"
#include "displays.h"

namespace morvane {

// A label that sizes itself to its text; emptied, it takes its designed size
// again, so that it never covers the controls beside it.
class Win32LabelDisplay : public LabelDisplay {
 public:
  // The label at `index` in the form's control table.
  Win32LabelDisplay(const BuiltForm& form, size_t index) : form_(form), index_(index) {}
  void SetText(std::string_view text) override;

 private:
  const BuiltForm& form_;
  size_t index_;
};

// The file list, shown in the order given: the list box does not sort.
class Win32FileListDisplay : public FileListDisplay {
 public:
  explicit Win32FileListDisplay(HWND list_box) : list_box_(list_box) {}
  void SetEntries(ListedFiles entries) override;
  const ListedFiles& Entries() const override { return entries_; }

 private:
  HWND list_box_;
  ListedFiles entries_;
};

class Win32ButtonDisplay : public ButtonDisplay {
 public:
  explicit Win32ButtonDisplay(HWND button) : button_(button) {}
  void SetEnabled(bool enabled) override { ::EnableWindow(button_, enabled ? TRUE : FALSE); }

 private:
  HWND button_;
};

}  // namespace morvane
