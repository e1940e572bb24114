// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "application_window.h"
#include "built_form.h"
#include "tform1_layout.h"
#include "window_run.h"
#include "displays.h"
#include "event_pause.h"
#include "reader_notice.h"
#include "win32_displays.h"
#include "main_window_controller.h"

// The main window: "Show files", "Convert --->", the narrow and the wide
// layout, Exit, the logo link and the About menu item. The work itself is
// the converter's; the window only wires its displays and commands.
class TForm1 {
 public:
  // Created hidden, centred on the desktop, in the narrow layout; the window
  // works in `folder`, without one in the current directory.
  explicit TForm1(morvane::Folder folder);
  TForm1() : TForm1(morvane::Folder::Open(".")) {}
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;
  ~TForm1();

  HWND hwnd() const { return hwnd_; }
  // The window that owns it: the program's button on the task bar.
  HWND application_window() const { return application_.hwnd(); }
  void Show(int show_command);
  const morvane::DesignedForm<morvane::layout::TForm1Control>& form() const { return *form_; }
  const morvane::MainDisplays& displays() const { return displays_; }
  bool running() const { return controller_.busy(); }


  void FormCreate();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void About1Click();
  void Image1Click();

  // Its window's messages (see RouteToWindowObject).
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  friend struct TForm1TestApi;  // tform1_testing.h
  using Command = morvane::MainWindowController::Command;

  // A WM_COMMAND's parts: the control's or the menu item's id, the
  // notification, and the control (none for a menu).
  struct CommandMessage {
    int id;
    int notification;
    HWND control;
  };
  void OnCommand(const CommandMessage& message);
  void ApplyOuterSize();
  void OnClose();

  morvane::Folder folder_;
  morvane::ApplicationWindow application_;
  HWND hwnd_ = nullptr;
  std::unique_ptr<morvane::DesignedForm<morvane::layout::TForm1Control>> form_;
  std::unique_ptr<morvane::Win32FileListDisplay> list_box1_;
  std::unique_ptr<morvane::Win32LabelDisplay> label1_, label2_;
  std::unique_ptr<morvane::Win32ButtonDisplay> button1_;
  morvane::MainDisplays displays_;
  morvane::EventPause pause_;
  morvane::ReaderNotice reader_notice_;
  HWND focus_ = nullptr;  // the control that had the focus when the window was left
  morvane::MainWindowController controller_;  // last: it uses the displays and the pause
};
