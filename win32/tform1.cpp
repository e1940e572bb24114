// SPDX-License-Identifier: MIT
#include "tform1.h"

#include <algorithm>
#include <utility>

#include "about_box.h"
#include "address_opener.h"
#include "error_box.h"
#include "maker.h"
#include "reader_notice.h"
#include "resource_ids.h"
#include "screen_text.h"
#include "tform1_layout.h"
#include "window_layout.h"
#include "window_support.h"

namespace {

using C = morvane::layout::TForm1Control;

constexpr wchar_t kClassName[] = L"MorvaneTForm1";
// The menu's items' command ids, from the first, About.
constexpr UINT kAbout1Id = 50;

HICON ProgramIcon() { return ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(MORVANE_PROGRAM_ICON)); }

// Owned by the application's window, which has the task bar's button.
HWND CreateMainWindow(HWND owner) {
  morvane::RegisterFormClass(kClassName, &morvane::RouteToWindowObject<TForm1>, ProgramIcon());
  const HMENU menu = ::CreateMenu();
  for (size_t i = 0; i < morvane::layout::kTForm1MenuSize; ++i) {
    ::AppendMenuW(menu, MF_STRING, kAbout1Id + i, morvane::WideFromUtf8(morvane::layout::kTForm1Menu[i].text).c_str());
  }
  // A fixed border, with the system menu and minimize only.
  return ::CreateWindowExW(0, kClassName, morvane::WideFromUtf8(morvane::layout::kTForm1Caption).c_str(),
                           WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, CW_USEDEFAULT,
                           CW_USEDEFAULT, morvane::layout::kTForm1NarrowOuterWidth, morvane::layout::kTForm1OuterHeight,
                           owner, menu, ::GetModuleHandleW(nullptr), nullptr);
}

bool IsChecked(HWND check_box) { return ::SendMessageW(check_box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

}  // namespace

TForm1::TForm1(morvane::Folder folder)
    : folder_(std::move(folder)),
      application_(ProgramIcon()),
      hwnd_(CreateMainWindow(application_.hwnd())),
      form_(std::make_unique<morvane::DesignedForm<morvane::layout::TForm1Control>>(hwnd_, morvane::layout::kTForm1Controls, morvane::layout::kTForm1Font)),
      list_box1_(std::make_unique<morvane::Win32FileListDisplay>(form_->Control(C::ListBox1))),
      label1_(std::make_unique<morvane::Win32LabelDisplay>(*form_, form_->IndexOf(C::Label1))),
      label2_(std::make_unique<morvane::Win32LabelDisplay>(*form_, form_->IndexOf(C::Label2))),
      button1_(std::make_unique<morvane::Win32ButtonDisplay>(form_->Control(C::Button1))),
      displays_{*list_box1_,    form_->Memo(C::Memo1), form_->Memo(C::Memo2), form_->Memo(C::Memo3),
                form_->Memo(C::Memo4), *label1_,       *label2_,             *button1_},
      reader_notice_(hwnd_),
      controller_(displays_, folder_,
                  {&form_->Memo(C::Memo1).store(), &form_->Memo(C::Memo2).store(), &form_->Memo(C::Memo3).store(),
                   &form_->Memo(C::Memo4).store()},
                  {[this](int milliseconds) { return pause_.PauseWithEvents(milliseconds); },
                   [this] { pause_.Stop(); },
                   [this](const std::string& message) { morvane::ShowErrorBox(hwnd_, message); },
                   [](bool) {},  // the cursor follows running(), at WM_SETCURSOR
                   [this] { ::DestroyWindow(hwnd_); },
                   [this](const std::string& text) { reader_notice_.Tell(text); }}) {
  // Its messages reach the window object only now that it is complete.
  morvane::AttachWindowObject(hwnd_, this);
  FormCreate();
  // Placed at the centre of the desktop (the primary monitor's work area).
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  RECT outer{};
  ::GetWindowRect(hwnd_, &outer);
  const RECT& area = monitor.rcWork;
  ::SetWindowPos(hwnd_, nullptr, area.left + (area.right - area.left - (outer.right - outer.left)) / 2,
                 area.top + (area.bottom - area.top - (outer.bottom - outer.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The first focus follows the designed tab order (the children's order).
  focus_ = morvane::FirstFocus(
      ::GetWindow(hwnd_, GW_CHILD), [](HWND child) { return ::GetWindow(child, GW_HWNDNEXT); },
      [](HWND child) {
        const LONG style = ::GetWindowLongW(child, GWL_STYLE);
        return (style & WS_TABSTOP) != 0 && (style & WS_VISIBLE) != 0 && (style & WS_DISABLED) == 0;
      });
}

TForm1::~TForm1() {
  // Destroyed by its owner, not closed by the user: the program goes on.
  const HWND window = std::exchange(hwnd_, nullptr);
  morvane::AttachWindowObject(window, nullptr);
  form_.reset();
  ::DestroyWindow(window);
}

void TForm1::Show(int show_command) {
  application_.Show(hwnd_);
  ::ShowWindow(hwnd_, show_command);
  if (focus_ != nullptr) ::SetFocus(focus_);
}

LRESULT TForm1::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (form_->HandleMessage(message, wparam, lparam, result)) return result;
  switch (message) {
    case WM_COMMAND: OnCommand({LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam)}); return 0;
    case WM_TIMER:
      if (reader_notice_.OnTimer(wparam)) return 0;
      break;
    case WM_SETCURSOR:
      // While a run goes on, the window shows that it is busy (and still
      // takes clicks, which wait for the run's end).
      if (controller_.busy() && LOWORD(lparam) == HTCLIENT) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_APPSTARTING));
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        if (const HWND focus = ::GetFocus(); focus != nullptr && ::IsChild(hwnd_, focus)) focus_ = focus;
      } else if (focus_ != nullptr && ::IsWindowEnabled(focus_) && ::IsWindowVisible(focus_)) {
        ::SetFocus(focus_);
        return 0;
      }
      break;
    case WM_DPICHANGED: {
      form_->Place(HIWORD(wparam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      ApplyOuterSize();
      return 0;
    }
    case WM_GETMINMAXINFO: {
      // The designed size wins, also where it is wider than the screen (a
      // high DPI on a small one): the system would otherwise cut it down.
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMaxTrackSize.x = std::max<LONG>(limits->ptMaxTrackSize.x, morvane::Scale(morvane::layout::kTForm1OuterWidth, form_->dpi()));
      limits->ptMaxTrackSize.y = std::max<LONG>(limits->ptMaxTrackSize.y, morvane::Scale(morvane::layout::kTForm1OuterHeight, form_->dpi()));
      return 0;
    }
    case WM_SYSCOMMAND:
      // The whole program goes down to its button, with the boxes it shows.
      if ((wparam & 0xFFF0) == SC_MINIMIZE) {
        application_.Minimize();
        return 0;
      }
      break;
    case WM_CLOSE: OnClose(); return 0;
    case WM_DESTROY: ::PostQuitMessage(0); return 0;
    default: break;
  }
  return ::DefWindowProcW(hwnd_, message, wparam, lparam);
}

void TForm1::OnCommand(const CommandMessage& message) {
  const int id = message.id;
  if (message.control == nullptr && id == static_cast<int>(kAbout1Id)) return About1Click();
  if (id == IDOK) {
    // Enter presses the focused button, as Space does.
    const HWND focus = ::GetFocus();
    wchar_t window_class[16] = L"";
    if (focus != nullptr && ::IsChild(hwnd_, focus)) ::GetClassNameW(focus, window_class, 16);
    if (::lstrcmpiW(window_class, L"Button") == 0) ::SendMessageW(focus, BM_CLICK, 0, 0);
    return;
  }
  if (message.notification != BN_CLICKED) return;  // also STN_CLICKED, which has the same code
  if (id == form_->IdOf(C::Button1)) return Button1Click();
  if (id == form_->IdOf(C::Button2)) return Button2Click();
  if (id == form_->IdOf(C::Button3)) return Button3Click();
  if (id == form_->IdOf(C::CheckBox1)) return FormCreate();
  if (id == form_->IdOf(C::Image1)) return Image1Click();
}

void TForm1::ApplyOuterSize() {
  const UINT dpi = form_->dpi();
  // The outer sizes as designed, frame included: the outer size wins wherever
  // the system's frame differs from the designed one.
  const int width = IsChecked(form_->Control(C::CheckBox1)) ? morvane::layout::kTForm1OuterWidth
                                                            : morvane::layout::kTForm1NarrowOuterWidth;
  // The top-left corner stays where it is.
  ::SetWindowPos(hwnd_, nullptr, 0, 0, morvane::Scale(width, dpi), morvane::Scale(morvane::layout::kTForm1OuterHeight, dpi),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::FormCreate() {
  const bool wide = IsChecked(form_->Control(C::CheckBox1));
  ApplyOuterSize();
  for (size_t index = 0; index < std::size(morvane::layout::kTForm1Controls); ++index) {
    if (morvane::layout::kTForm1Controls[index].wide_layout_only) {
      ::ShowWindow(form_->ControlAt(index), wide ? SW_SHOWNA : SW_HIDE);
    }
  }
}

void TForm1::Button3Click() { controller_.Choose(Command::kShowFiles); }

void TForm1::Button1Click() { controller_.Choose(Command::kConvert); }

void TForm1::OnClose() {
  if (controller_.CloseRequested()) ::DestroyWindow(hwnd_);  // else after the run, which stops between two files
}

void TForm1::Button2Click() { morvane::MainWindowController::Exit(); }

void TForm1::About1Click() { morvane::RunGuarded(hwnd_, [this] { ShowAboutBox(hwnd_); }); }

void TForm1::Image1Click() { morvane::OpenAddress(hwnd_, morvane::maker::kHomePage); }
