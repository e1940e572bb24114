// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "form_layout.h"
#include "memo_control.h"

namespace morvane {

// A window's controls, made from its control table: created in the designed
// tab order (which is the order Tab follows), then placed, sized and given
// their fonts at the window's DPI. Labels size themselves to their text.
class BuiltForm {
 public:
  BuiltForm(HWND window, std::span<const layout::ControlDesign> controls, const layout::FontDesign& window_font);
  BuiltForm(const BuiltForm&) = delete;
  BuiltForm& operator=(const BuiltForm&) = delete;
  ~BuiltForm();

  // Places every control, and makes the fonts, for a DPI.
  void Place(UINT dpi);
  UINT dpi() const { return dpi_; }

  HWND Control(std::string_view name) const;  // nullptr if there is none
  MemoControl& Memo(std::string_view name) const;
  int IdOf(std::string_view name) const;
  const layout::ControlDesign* DesignOf(HWND control) const;
  // A label's designed size, which it takes again when emptied.
  SIZE DesignedSize(std::string_view name) const;
  // Gives a label its text and the size of it.
  void SetLabelText(std::string_view name, const std::wstring& text) const;

  // The look the table gives: colours of labels on the button face, the
  // hand over links. Returns true with `result` set for those it handles.
  bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) const;

 private:
  struct Entry {
    const layout::ControlDesign* design;
    int id;
    HWND hwnd;
    std::unique_ptr<MemoControl> memo;
    HFONT font = nullptr;  // its own, or the window's
  };
  const Entry* Find(std::string_view name) const;
  void SizeLabel(const Entry& entry, const std::wstring& text) const;

  HWND window_;
  layout::FontDesign window_font_design_;
  std::vector<Entry> entries_;
  std::vector<HFONT> fonts_;
  HBITMAP logo_ = nullptr;
  UINT dpi_ = 0;
};

}  // namespace morvane
