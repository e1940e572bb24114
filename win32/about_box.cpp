// SPDX-License-Identifier: MIT
#include "about_box.h"

#include <algorithm>
#include <utility>

#include "address_opener.h"
#include "maker.h"
#include "screen_text.h"
#include "tform2_layout.h"
#include "window_layout.h"
#include "window_support.h"

// Runs a modal box on an ordinary window rather than a system dialog, so it keeps its own message
// loop, default button and minimum size. The constructor builds and places the controls, ShowModal
// pumps messages until closed_ is set, and Handle turns commands into the click methods. Closing
// only sets that flag: the window itself lives until the destructor.
TForm2* Form2 = nullptr;

namespace {

using C = morvane::layout::TForm2Control;

constexpr wchar_t kClassName[] = L"MorvaneTForm2";

}  // namespace

// The order matters: the form needs the window, and Place needs the form with its final label
// texts, because it measures them.
TForm2::TForm2(HWND owner) : owner_(owner) {
  morvane::RegisterFormClass(kClassName, &morvane::RouteToWindowObject<TForm2>, nullptr);
  // An ordinary sizable border with the system menu (close) only.
  hwnd_ = ::CreateWindowExW(0, kClassName, morvane::WideFromUtf8(morvane::layout::kTForm2Caption).c_str(),
                            WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN, 0, 0,
                            morvane::layout::kTForm2OuterWidth, morvane::layout::kTForm2OuterHeight, owner, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  form_ = std::make_unique<morvane::DesignedForm<morvane::layout::TForm2Control>>(hwnd_, morvane::layout::kTForm2Controls, morvane::layout::kTForm2Font);
  form_->SetLabelText(C::Label3, morvane::WideFromUtf8(morvane::maker::HomePageText()));
  form_->SetLabelText(C::Label4, morvane::WideFromUtf8(morvane::maker::kMailAddress));
  Place();
  // Its messages reach the box object only now that it is complete.
  morvane::AttachWindowObject(hwnd_, this);
}

TForm2::~TForm2() {
  // Clearing hwnd_ and detaching first keeps the messages DestroyWindow sends from reaching
  // Handle, which uses the form released below.
  const HWND window = std::exchange(hwnd_, nullptr);
  morvane::AttachWindowObject(window, nullptr);
  form_.reset();
  ::DestroyWindow(window);
}

void TForm2::Place() {
  const UINT dpi = form_->dpi();
  // The designed size, widened where the addresses need more room.
  RECT outer{0, 0, morvane::Scale(morvane::layout::kTForm2OuterWidth, dpi),
             morvane::Scale(morvane::layout::kTForm2OuterHeight, dpi)};
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  RECT window{};
  ::GetWindowRect(hwnd_, &window);
  const int frame_width = (window.right - window.left) - client.right;
  int needed = 0;
  for (const C label_name : {C::Label3, C::Label4, C::Label8}) {
    RECT label{};
    ::GetWindowRect(form_->Control(label_name), &label);
    ::MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&label), 2);
    // A label ending at client x 300 with a margin of 8 needs 308; a frame 16 wide then makes the
    // window at least 324 wide.
    needed = std::max<int>(needed, label.right + morvane::Scale(8, dpi));
  }
  const int width = std::max<int>(outer.right, needed + frame_width);
  // At the centre of the main window.
  RECT owner{};
  if (owner_ != nullptr) ::GetWindowRect(owner_, &owner);
  const int left = (owner.left + owner.right - width) / 2;
  const int top = (owner.top + owner.bottom - outer.bottom) / 2;
  ::SetWindowPos(hwnd_, nullptr, left, top, width, outer.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  // Includes any widening, so that dragging the border does not cut off the addresses.
  smallest_ = SIZE{width, outer.bottom};
}

void TForm2::ShowModal() {
  // EnableWindow returns nonzero where the window was already disabled; such an owner stays
  // disabled afterwards.
  const bool owner_was_enabled = owner_ != nullptr && !::EnableWindow(owner_, FALSE);
  ::ShowWindow(hwnd_, SW_SHOW);
  ::SetFocus(form_->Control(C::Button1));
  MSG message;
  while (!closed_ && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    morvane::DispatchWithDialogKeys(message);
  }
  // This loop has taken WM_QUIT out of the queue, so it is posted again, with its exit code, for
  // the loop outside.
  if (message.message == WM_QUIT && !closed_) ::PostQuitMessage(static_cast<int>(message.wParam));
  // The owner takes the input again before the box goes, so that it is
  // the window activated then.
  if (owner_ != nullptr && owner_was_enabled) ::EnableWindow(owner_, TRUE);
  ::ShowWindow(hwnd_, SW_HIDE);
}

LRESULT TForm2::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (form_->HandleMessage(message, wparam, lparam, result)) return result;
  switch (message) {
    // Dialog key handling asks this to learn which button Enter presses; a window that is no
    // dialog must answer for itself.
    case DM_GETDEFID: return MAKELRESULT(form_->IdOf(C::Button1), DC_HASDEFID);
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      if (id == IDCANCEL || id == IDOK) {
        Button1Click();  // Escape closes the box; Enter presses OK, the default button
      } else if (HIWORD(wparam) == BN_CLICKED) {
        // BN_CLICKED and STN_CLICKED are both 0, so clicks on the static picture and links pass
        // the same test as the button's.
        if (id == form_->IdOf(C::Button1)) Button1Click();
        if (id == form_->IdOf(C::Image1)) Image1Click();
        if (id == form_->IdOf(C::Label3)) Label3Click();
        if (id == form_->IdOf(C::Label4)) Label4Click();
      }
      return 0;
    }
    case WM_DPICHANGED:
      // The form goes first: the box's own Place reads the form's new DPI and measures the resized
      // labels.
      form_->Place(HIWORD(wparam));
      Place();
      return 0;
    case WM_GETMINMAXINFO:
      // Resizable by its border, never smaller than designed; its controls
      // stay in their designed places.
      reinterpret_cast<MINMAXINFO*>(lparam)->ptMinTrackSize = POINT{smallest_.cx, smallest_.cy};
      return 0;
    // Not left to DefWindowProcW, which would destroy the window while the modal loop and the form
    // still use it.
    case WM_CLOSE: Button1Click(); return 0;
    default: return ::DefWindowProcW(hwnd_, message, wparam, lparam);
  }
}

void TForm2::Image1Click() { morvane::OpenAddress(hwnd_, morvane::maker::kHomePage); }

void TForm2::Label3Click() { morvane::OpenAddress(hwnd_, morvane::maker::kHomePage); }

void TForm2::Label4Click() { morvane::OpenAddress(hwnd_, morvane::maker::MailAddressLink()); }

void TForm2::Button1Click() {
  // Set before the post, since the loop tests it on waking. A close that arrives as a sent message
  // runs inside GetMessageW, which does not return for it without a posted message.
  closed_ = true;
  ::PostMessageW(hwnd_, WM_NULL, 0, 0);  // wakes the modal loop
}

void ShowAboutBox(HWND owner) { morvane::ShowAboutBoxModally(Form2, owner); }
