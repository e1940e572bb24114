// SPDX-License-Identifier: MIT
#include "application_window.h"

#include <utility>

#include "maker.h"
#include "screen_text.h"
#include "window_support.h"

namespace morvane {

namespace {

constexpr wchar_t kClassName[] = L"MorvaneApplication";

}  // namespace

ApplicationWindow::ApplicationWindow(HICON icon) {
  RegisterFormClass(kClassName, &RouteToWindowObject<ApplicationWindow>, icon);
  // A caption and a system menu with minimize: what the task bar's button
  // offers. No size: nothing of it is drawn.
  hwnd_ = ::CreateWindowExW(0, kClassName, WideFromUtf8(maker::kApplicationTitle).c_str(),
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0, nullptr, nullptr,
                            ::GetModuleHandleW(nullptr), nullptr);
  AttachWindowObject(hwnd_, this);
}

ApplicationWindow::~ApplicationWindow() {
  const HWND window = std::exchange(hwnd_, nullptr);
  AttachWindowObject(window, nullptr);
  ::DestroyWindow(window);
}

void ApplicationWindow::Show(HWND main_window) {
  main_window_ = main_window;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(main_window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  ::SetWindowPos(hwnd_, nullptr, (area.left + area.right) / 2, (area.top + area.bottom) / 2, 0, 0,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

// The main window, or the box it owns that was used last (the About box
// or an error box, which keep the main window disabled while open).
void ApplicationWindow::ActivateLastUsed() const { ::SetActiveWindow(::GetLastActivePopup(main_window_)); }

void ApplicationWindow::Minimize() { ::SendMessageW(hwnd_, WM_SYSCOMMAND, SC_MINIMIZE, 0); }

LRESULT ApplicationWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE:
      // Never the active window itself: the one last used takes over.
      if (LOWORD(wparam) != WA_INACTIVE && HIWORD(wparam) == 0 && main_window_ != nullptr) {
        ActivateLastUsed();
        return 0;
      }
      break;
    case WM_SYSCOMMAND:
      // However it is asked for (the main window's title bar, the task
      // bar's button or its menu), its windows are hidden first: not every
      // system hides an owner's windows with it (Wine does so only at times).
      if ((wparam & 0xFFF0) == SC_MINIMIZE) ::ShowOwnedPopups(hwnd_, FALSE);
      if ((wparam & 0xFFF0) == SC_RESTORE && main_window_ != nullptr) {
        const LRESULT result = ::DefWindowProcW(hwnd_, message, wparam, lparam);
        ::ShowOwnedPopups(hwnd_, TRUE);
        ActivateLastUsed();
        return result;
      }
      break;
    case WM_CLOSE:
      if (main_window_ != nullptr) ::PostMessageW(main_window_, WM_CLOSE, 0, 0);
      return 0;
    default: break;
  }
  return ::DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace morvane
