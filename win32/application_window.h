// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

namespace morvane {

// The program's own window on the task bar: its button and its entry in
// Alt+Tab say the application's title, "Morvane", while the main window,
// which it owns, keeps its caption. It has no size, so it is never seen;
// the button's clicks and its menu act on the main window: activating
// brings the window last used (the main window or the About box) to the
// front, minimize and restore take all the program's windows with them,
// and close asks the main window to close.
class ApplicationWindow {
 public:
  explicit ApplicationWindow(HICON icon);
  ApplicationWindow(const ApplicationWindow&) = delete;
  ApplicationWindow& operator=(const ApplicationWindow&) = delete;
  ~ApplicationWindow();

  HWND hwnd() const { return hwnd_; }
  // Shows it on the task bar, at the centre of `main_window`'s monitor so
  // that the system places what it opens there.
  void Show(HWND main_window);
  // Minimizes the program: the main window and the boxes it owns go with
  // this window.
  void Minimize();

  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  void ActivateLastUsed() const;

  HWND hwnd_ = nullptr;
  HWND main_window_ = nullptr;
};

}  // namespace morvane
