// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "failure.h"

namespace morvane {

// Runs a window command's body; a failure goes to `show` (the window's
// error box) instead of leaving the handler, where it must not pass through
// the window system's code. Returns whether the body completed.
template <class Body, class Show>
bool RunShowingFailure(Body&& body, Show&& show) {
  try {
    body();
    return true;
  } catch (const std::exception& failure) {
    show(MessageOf(failure).c_str());
  }
  return false;
}

// The text a window's error box shows for a failure's message: a full stop
// is added when the message's last character has a code above that of the
// full stop.
std::string ErrorBoxText(std::string_view message);

}  // namespace morvane
