// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "displays.h"
#include "memo_store.h"
#include "window_commands.h"
#include "window_run.h"

namespace morvane {

// What the main window's commands do, the same in both front ends: "Show
// files"; "Convert --->" with its pause after each written file and the
// window busy meanwhile; commands chosen during a run held back until it
// ends; closing during a run stops it between two files, and the window
// closes after it; Exit ends the program at once. A failure goes to the
// window's error box.
class MainWindowController {
 public:
  using Command = WindowCommands::Command;

  // What the controller asks of its window.
  struct Window {
    // Pauses for that long, handling the window's events meanwhile; false
    // when the pause was stopped.
    std::function<bool(int milliseconds)> pause;
    std::function<void()> stop_pause;
    std::function<void(const std::string& message)> show_error;
    std::function<void(bool busy)> show_busy;
    std::function<void()> close;  // closes the window now
    // Tells screen readers, without taking the focus, what the window shows
    // as it works: the listing's result, each file as a run gets to it, and
    // how a run that was not stopped ended, in the words its labels show.
    // A window without the means leaves it empty.
    std::function<void(const std::string& text)> tell_readers = {};
  };

  // The window works in `folder`, which outlives it.
  MainWindowController(const MainDisplays& displays, const Folder& folder, std::initializer_list<MemoStore*> memos,
                       Window window);
  MainWindowController(const MainWindowController&) = delete;
  MainWindowController& operator=(const MainWindowController&) = delete;

  // A button's command, carried out now or, during a run, after it.
  void Choose(Command command);
  // The window is asked to close: true when it may close now; during a run,
  // false, and the run stops between two files and the window closes then.
  bool CloseRequested();
  // "Exit": ends the program there and then with status 1, also during a
  // pause; leaving the event loops would let the run write its remaining
  // files first.
  [[noreturn]] static void Exit();

  bool busy() const { return commands_.busy(); }

 private:
  friend struct MainWindowControllerTestApi;  // main_window_controller_testing.h

  bool CarryOut(Command command);

  const MainDisplays& displays_;
  const Folder& folder_;
  std::vector<MemoStore*> memos_;
  Window window_;
  WindowCommands commands_;
  int pause_milliseconds_ = kPauseMilliseconds;
};

}  // namespace morvane
