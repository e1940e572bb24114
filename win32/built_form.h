// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <memory>
#include <span>
#include <string>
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

  // The control at `index` in the control table.
  HWND ControlAt(size_t index) const { return entries_.at(index).hwnd; }
  MemoControl& MemoAt(size_t index) const;
  // The command identifier its notifications carry.
  int CommandIdAt(size_t index) const;
  const layout::ControlDesign* DesignOf(HWND control) const;
  // Gives a label its text and the size of it.
  void SetLabelTextAt(size_t index, const std::wstring& text) const;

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
  void SizeLabel(const Entry& entry, const std::wstring& text) const;

  HWND window_;
  layout::FontDesign window_font_design_;
  std::vector<Entry> entries_;  // in the table's order
  std::vector<HFONT> fonts_;
  HBITMAP logo_ = nullptr;
  UINT dpi_ = 0;
};

// A built form whose controls are named by the enum its control table comes
// with (layout::TForm1Control, say), so that every control the program uses
// is one the compiler knows to be in the table.
template <class ControlId>
class DesignedForm : public BuiltForm {
 public:
  using BuiltForm::BuiltForm;

  static constexpr size_t IndexOf(ControlId id) { return static_cast<size_t>(id); }
  HWND Control(ControlId id) const { return ControlAt(IndexOf(id)); }
  MemoControl& Memo(ControlId id) const { return MemoAt(IndexOf(id)); }
  int IdOf(ControlId id) const { return CommandIdAt(IndexOf(id)); }
  void SetLabelText(ControlId id, const std::wstring& text) const { SetLabelTextAt(IndexOf(id), text); }
};

}  // namespace morvane
