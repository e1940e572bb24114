// SPDX-License-Identifier: MIT
#include "main_window_controller.h"

#include <utility>

#include "error_box_text.h"
#include "folder.h"
#include "process.h"

namespace morvane {

namespace {

// The status of a program ended by "Exit".
constexpr int kExitStatus = 1;

}  // namespace

MainWindowController::MainWindowController(const MainDisplays& displays, const Folder& folder,
                                           std::initializer_list<MemoStore*> memos, Window window)
    : displays_(displays),
      folder_(folder),
      memos_(memos),
      window_(std::move(window)),
      commands_([this](Command command) { return CarryOut(command); }) {}

void MainWindowController::Choose(Command command) {
  commands_.Choose(command);
  if (commands_.stopped() && !commands_.busy()) window_.close();  // closed during the run: it closes now
}

bool MainWindowController::CloseRequested() {
  if (!commands_.busy()) return true;
  // The run stops between two files; the window closes after it.
  commands_.Stop();
  window_.stop_pause();
  return false;
}

void MainWindowController::Exit() { EndProcessNow(kExitStatus); }

bool MainWindowController::CarryOut(Command command) {
  return RunShowingFailure(
      [&] {
        if (command == Command::kShowFiles) {
          const std::string count_text = ShowFiles(displays_, folder_);
          if (window_.tell_readers) window_.tell_readers(count_text);
          return;
        }
        // While the run goes on, the window shows that it is busy (and still
        // takes clicks, which wait for the run's end).
        struct Busy {
          const Window& window;
          explicit Busy(const Window& busy_window) : window(busy_window) { window.show_busy(true); }
          ~Busy() { window.show_busy(false); }
        } busy(window_);
        RunTellingLostText(
            memos_,
            [this] {
              const std::string end_text = ConvertFiles(
                  displays_, folder_, [this] { return window_.pause(pause_milliseconds_); }, window_.tell_readers);
              if (!commands_.stopped() && window_.tell_readers) window_.tell_readers(end_text);
            },
            window_.show_error);
      },
      [this](const char* message) { window_.show_error(message); });
}

}  // namespace morvane
