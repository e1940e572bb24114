// SPDX-License-Identifier: MIT
#pragma once

#include <QMainWindow>

#include <memory>
#include <vector>

#include "window_run.h"
#include "displays.h"
#include "enter_presses_buttons.h"
#include "event_pause.h"
#include "qt_displays.h"
#include "main_window_controller.h"
#include "reader_notice.h"

namespace Ui {
class TForm1;
}

namespace morvane {

// The main window: "Show files", "Convert --->", the narrow and the wide
// layout, Exit, the logo link and the About menu item. The work itself is
// the converter's; the window only wires its displays and commands.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // The window works in `folder`; without one, in the current directory.
  explicit TForm1(morvane::Folder folder, QWidget* parent = nullptr);
  TForm1() : TForm1(morvane::Folder::Open(".")) {}
  ~TForm1() override;

  // The size the window gives itself for a layout: the designed outer size
  // less the frame (window_frame.h), which leaves the designed client area
  // of 687 x 279 (wide) or 312 x 279 (narrow) below a menu bar of the
  // designed 19 pixels; the menu bar takes the height Qt draws it with.
  QSize LayoutSize(bool wide) const;


 public slots:
  void FormCreate();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void About1Click();
  void Image1Click();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  friend struct TForm1TestApi;  // tform1_testing.h
  using Command = morvane::WindowCommands::Command;

  morvane::Folder folder_;
  std::unique_ptr<Ui::TForm1> ui_;
  morvane::QtFileListDisplay list_box1_;
  morvane::QtLabelDisplay label1_, label2_;
  morvane::QtButtonDisplay button1_;
  morvane::MainDisplays displays_;
  morvane::EventPause pause_;
  morvane::ReaderNotice* reader_notice_ = nullptr;  // a child of the window
  EnterPressesButtons enter_presses_buttons_;
  morvane::MainWindowController controller_;  // last: it uses the displays and the pause
  bool first_shown_ = false;
};

}  // namespace morvane
