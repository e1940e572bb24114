// SPDX-License-Identifier: MIT
#pragma once

// What the tests change in the controller beyond what a window does.

#include "main_window_controller.h"

namespace morvane {

struct MainWindowControllerTestApi {
  // Shortens the pause after each written file.
  static void SetPause(MainWindowController& controller, int milliseconds) {
    controller.pause_milliseconds_ = milliseconds;
  }
};

}  // namespace morvane
