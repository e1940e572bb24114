// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "displays.h"

namespace morvane {

class MemoryText : public TextDisplay {
 public:
  void Clear() override { text.clear(); }
  // Copies the bytes, so the caller's buffer may go once the call returns.
  void SetText(std::string_view new_text) override { text = new_text; }
  // Adds no line end of its own; a caller that wants one passes it in the bytes.
  void Append(std::string_view more) override { text.append(more); }

  std::string text;
};

class MemoryLabel : public LabelDisplay {
 public:
  void SetText(std::string_view new_text) override { text = new_text; }

  std::string text;
};

// The file list held in memory.
class MemoryFileList : public FileListDisplay {
 public:
  void SetEntries(ListedFiles new_entries) override { entries = std::move(new_entries); }
  // Refers to the member itself, so a later SetEntries changes what the holder sees.
  const ListedFiles& Entries() const override { return entries; }

  ListedFiles entries;
};

class MemoryButton : public ButtonDisplay {
 public:
  void SetEnabled(bool is_enabled) override { enabled = is_enabled; }

  bool enabled = false;
};

// A complete set of displays held in memory, for the tests.
struct MemoryDisplays {
  MemoryFileList ListBox1;
  MemoryText Memo1, Memo2, Memo3, Memo4;
  MemoryLabel Label1, Label2;
  MemoryButton Button1;

  // The view refers to these members, so this object must outlive it and stay in place. The order
  // matters: two swapped memos would still compile, and text would land in the wrong one.
  MainDisplays View() { return {ListBox1, Memo1, Memo2, Memo3, Memo4, Label1, Label2, Button1}; }
};

}  // namespace morvane
