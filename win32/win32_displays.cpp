// SPDX-License-Identifier: MIT
#include "win32_displays.h"

#include "screen_text.h"

namespace morvane {

void Win32LabelDisplay::SetText(std::string_view text) { form_.SetLabelTextAt(index_, ToScreenText(text)); }

void Win32FileListDisplay::SetEntries(ListedFiles entries) {
  entries_ = std::move(entries);
  ::SendMessageW(list_box_, WM_SETREDRAW, FALSE, 0);
  ::SendMessageW(list_box_, LB_RESETCONTENT, 0, 0);
  // Room for every entry at once: a list that grows an entry at a time may
  // move all it holds at each step (Wine's grows by 16).
  size_t bytes = 0;
  for (const ListedFile& file : entries_) bytes += (file.listed_name().size() + 1) * sizeof(wchar_t);
  ::SendMessageW(list_box_, LB_INITSTORAGE, entries_.size(), static_cast<LPARAM>(bytes));
  for (const ListedFile& file : entries_) {
    ::SendMessageW(list_box_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToScreenText(file.listed_name()).c_str()));
  }
  ::SendMessageW(list_box_, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list_box_, nullptr, TRUE);
}

}  // namespace morvane
