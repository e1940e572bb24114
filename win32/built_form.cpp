// SPDX-License-Identifier: MIT
#include "built_form.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "link_automation.h"
#include "resource_ids.h"
#include "screen_text.h"
#include "window_support.h"

namespace morvane {

namespace {

using layout::ControlKind;

// Builds a window's child controls from a table of designs and keeps their fonts, sizes and
// colours in step with it. The constructor creates the controls in tab order but files each under
// its table index, which is the key for command ids and for the methods that take an index. Place
// then gives them fonts and positions, and is run again for a new DPI. The window's procedure has
// to offer its messages to HandleMessage for the label colours and the hand cursor to appear.
constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL
constexpr int kListItemHeight = 13;

// Makes the control with no position or size; Place supplies both, along with the font. A negative
// tab_order means the design gives it no tab stop, though links and pictures get one all the same.
HWND CreateControl(HWND window, const layout::ControlDesign& design, int id) {
  DWORD style = WS_CHILD | WS_VISIBLE;
  if (!design.enabled) style |= WS_DISABLED;
  if (design.tab_order >= 0) style |= WS_TABSTOP;
  const wchar_t* window_class = L"STATIC";
  DWORD extended = 0;
  switch (design.kind) {
    case ControlKind::kButton:
      window_class = L"BUTTON";
      style |= design.is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
      break;
    case ControlKind::kCheckBox:
      window_class = L"BUTTON";
      style |= BS_AUTOCHECKBOX;
      break;
    // A label is sized to its text: never wrapped, so that a width a pixel
    // short of the text can cut nothing away.
    case ControlKind::kLabel: style |= SS_LEFTNOWORDWRAP | SS_NOPREFIX; break;
    // The links take the focus by Tab: made after the designed tab stops,
    // they follow them.
    case ControlKind::kLink: style |= SS_LEFT | SS_NOPREFIX | SS_NOTIFY | WS_TABSTOP; break;
    // SS_REALSIZECONTROL stretches the bitmap to the control, so the logo follows the DPI.
    // SS_NOTIFY makes a static control report clicks and take part in hit testing, which the hand
    // cursor depends on.
    case ControlKind::kPicture: style |= SS_BITMAP | SS_REALSIZECONTROL | SS_NOTIFY | WS_TABSTOP; break;
    case ControlKind::kListBox:
      window_class = L"LISTBOX";
      // Not sorted: the converter gives the list its order.
      style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
      extended = WS_EX_CLIENTEDGE;
      break;
    case ControlKind::kMemo: return nullptr;  // made by MemoControl
  }
  return ::CreateWindowExW(extended, window_class, WideFromUtf8(design.text).c_str(), style, 0, 0, 0, 0, window,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

// The entries keep pointers into `controls`, so the table must outlive the form.
BuiltForm::BuiltForm(HWND window, std::span<const layout::ControlDesign> controls, const layout::FontDesign& window_font)
    : window_(window), window_font_design_(window_font) {
  // Tab stops first, in the designed order, so that Tab follows it.
  std::vector<size_t> order(controls.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Controls without a tab order count as INT_MAX and go last, and the stable sort leaves them in
  // table order. Tab orders -1, 1, 0 give the creation order 2, 1, 0.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const int tab_a = controls[a].tab_order < 0 ? INT_MAX : controls[a].tab_order;
    const int tab_b = controls[b].tab_order < 0 ? INT_MAX : controls[b].tab_order;
    return tab_a < tab_b;
  });
  // Sized in advance because the loop fills the entries by table index, not one after another.
  entries_.resize(controls.size());
  for (const size_t index : order) {
    const layout::ControlDesign& design = controls[index];
    // The id comes from the table index, not from the creation order: the control at index 3 is
    // 103 whatever its tab order.
    Entry entry{&design, kFirstControlId + static_cast<int>(index), nullptr, nullptr};
    if (design.kind == ControlKind::kMemo) {
      DWORD style = WS_VISIBLE;
      if (design.tab_order >= 0) style |= WS_TABSTOP;
      if (design.vertical_scroll_bar) style |= WS_VSCROLL;
      entry.memo = std::make_unique<MemoControl>(window, entry.id, style);
      entry.hwnd = entry.memo->hwnd();
    } else {
      entry.hwnd = CreateControl(window, design, entry.id);
    }
    // Memos and lists show no text of their own: their window text is the
    // name a screen reader gives them.
    if ((design.kind == ControlKind::kMemo || design.kind == ControlKind::kListBox) && *design.accessible_name != '\0') {
      ::SetWindowTextW(entry.hwnd, WideFromUtf8(design.accessible_name).c_str());
    }
    if (design.kind == ControlKind::kLink || design.kind == ControlKind::kPicture) {
      SpeakAsLink(entry.hwnd, WideFromUtf8(*design.accessible_name != '\0' ? design.accessible_name : design.text));
    }
    if (design.kind == ControlKind::kCheckBox && design.checked) ::SendMessageW(entry.hwnd, BM_SETCHECK, BST_CHECKED, 0);
    if (design.kind == ControlKind::kPicture) {
      // Loaded once and shared by the pictures; the form owns the bitmap and deletes it in its
      // destructor.
      if (logo_ == nullptr) {
        logo_ = static_cast<HBITMAP>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(MORVANE_LOGO_BITMAP), IMAGE_BITMAP,
                                                  0, 0, LR_DEFAULTCOLOR));
      }
      ::SendMessageW(entry.hwnd, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(logo_));
    }
    entries_[index] = std::move(entry);
  }
  // Comes last, as it needs the handle of every entry.
  Place(WindowDpi(window));
}

BuiltForm::~BuiltForm() {
  // The memos go before the fonts they were given. The other controls are not destroyed here but
  // with their parent window.
  entries_.clear();
  for (const HFONT font : fonts_) ::DeleteObject(font);
  if (logo_ != nullptr) ::DeleteObject(logo_);
}

void BuiltForm::Place(UINT dpi) {
  // Stored before the loop because SizeLabel scales by it.
  dpi_ = dpi;
  // The old fonts stay alive until every control has been given its new one; they are deleted only
  // at the end.
  std::vector<HFONT> old_fonts = std::move(fonts_);
  fonts_.clear();
  const HFONT window_font = CreateDesignedFont(window_font_design_, dpi);
  fonts_.push_back(window_font);
  for (Entry& entry : entries_) {
    const layout::ControlDesign& design = *entry.design;
    entry.font = window_font;
    // A design without a face of its own shares the window's font, which is in fonts_ just once
    // and so is deleted once.
    if (design.font.face != nullptr) {
      entry.font = CreateDesignedFont(design.font, dpi);
      fonts_.push_back(entry.font);
    }
    if (entry.memo != nullptr) {
      entry.memo->SetFont(entry.font);
    } else {
      ::SendMessageW(entry.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(entry.font), FALSE);
    }
    // Rows take the designed height, scaled, rather than one derived from the font.
    if (design.kind == ControlKind::kListBox) ::SendMessageW(entry.hwnd, LB_SETITEMHEIGHT, 0, Scale(kListItemHeight, dpi));
    ::SetWindowPos(entry.hwnd, nullptr, Scale(design.rect.left, dpi), Scale(design.rect.top, dpi), Scale(design.rect.width, dpi),
                   Scale(design.rect.height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
    // Done after the font and the designed rectangle are set, as the text's size replaces the
    // designed one. The text is read back from the control because SetLabelTextAt may have changed
    // it since the design.
    if (design.kind == ControlKind::kLabel || design.kind == ControlKind::kLink) {
      wchar_t text[512];
      const int length = ::GetWindowTextW(entry.hwnd, text, static_cast<int>(std::size(text)));
      SizeLabel(entry, std::wstring(text, static_cast<size_t>(length)));
    }
    ::InvalidateRect(entry.hwnd, nullptr, TRUE);
  }
  for (const HFONT font : old_fonts) ::DeleteObject(font);
}

// Throws std::out_of_range for an index outside the table and std::logic_error for a control of
// another kind.
MemoControl& BuiltForm::MemoAt(size_t index) const {
  const Entry& entry = entries_.at(index);
  if (entry.memo == nullptr) throw std::logic_error(std::string(entry.design->name) + " is no memo");
  return *entry.memo;
}

int BuiltForm::CommandIdAt(size_t index) const { return entries_.at(index).id; }

// Gives null for a handle that is not one of the form's controls, such as the window itself;
// callers then leave the message alone.
const layout::ControlDesign* BuiltForm::DesignOf(HWND control) const {
  for (const Entry& entry : entries_) {
    if (entry.hwnd == control) return entry.design;
  }
  return nullptr;
}

// The width follows the text both ways, but the height never drops below the design: with a design
// of 100 x 13, a text of 140 x 16 gives 140 x 16 and one of 60 x 10 gives 60 x 13. An empty text
// keeps the designed size.
void BuiltForm::SizeLabel(const Entry& entry, const std::wstring& text) const {
  SIZE size{Scale(entry.design->rect.width, dpi_), Scale(entry.design->rect.height, dpi_)};
  if (!text.empty()) {
    const SIZE extent = TextExtent(entry.hwnd, text);
    size.cx = extent.cx;
    size.cy = std::max(size.cy, extent.cy);
  }
  ::SetWindowPos(entry.hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void BuiltForm::SetLabelTextAt(size_t index, const std::wstring& text) const {
  const Entry& entry = entries_.at(index);
  ::SetWindowTextW(entry.hwnd, text.c_str());
  SizeLabel(entry, text);
  // The label may have shrunk: the window behind it shows again.
  ::InvalidateRect(window_, nullptr, TRUE);
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a window message's parts are Win32's.
bool BuiltForm::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) const {
  switch (message) {
    case WM_CTLCOLORSTATIC: {
      const auto context = reinterpret_cast<HDC>(wparam);
      const layout::ControlDesign* design = DesignOf(reinterpret_cast<HWND>(lparam));
      // False hands the message back to the window's own handling, so a memo does not take the
      // label colours.
      if (design == nullptr || design->kind == ControlKind::kMemo) return false;
      // Designs hold colours as 0xRRGGBB while RGB packs red lowest, hence the split: 0x0000FF
      // becomes RGB(0, 0, 255), blue. A negative value stands for the system's text colour.
      const long colour = design->colour;
      ::SetTextColor(context, colour < 0 ? ::GetSysColor(COLOR_WINDOWTEXT)
                                         : RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
      ::SetBkColor(context, ::GetSysColor(COLOR_BTNFACE));
      // A system colour brush belongs to the system and must not be deleted.
      result = reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
      return true;
    }
    case WM_SETCURSOR: {
      const layout::ControlDesign* design = DesignOf(reinterpret_cast<HWND>(wparam));
      // wparam is the window under the pointer, and a child's default handling passes this message
      // to its parent first, so the parent can choose the cursor here.
      if (design == nullptr || !design->hand_cursor || LOWORD(lparam) != HTCLIENT) return false;
      ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
      // TRUE ends the processing; otherwise the control would set its class cursor over the hand.
      result = TRUE;
      return true;
    }
    default: return false;
  }
}

}  // namespace morvane
