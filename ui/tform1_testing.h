// SPDX-License-Identifier: MIT
#pragma once

// What the tests change in the window beyond what a user can.

#include "main_window_controller_testing.h"
#include "tform1.h"

namespace morvane {

struct TForm1TestApi {
  // Shortens the pause after each written file.
  static void SetPause(TForm1& form, int milliseconds) {
    MainWindowControllerTestApi::SetPause(form.controller_, milliseconds);
  }
};

}  // namespace morvane
