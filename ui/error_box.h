// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "error_box_text.h"

class QWidget;

namespace morvane {

// The application's one display of a failure: a modal error box captioned
// "Morvane" showing the message, with a full stop added when the message's
// last character has a code above that of the full stop.
void ShowErrorBox(QWidget* parent, std::string_view message);

// Runs a command's body; a failure is shown in the error box instead of
// leaving the slot (an exception must not pass through Qt's signal
// machinery). Returns whether the body completed.
template <class Body>
bool RunGuarded(QWidget* parent, Body&& body) {
  return RunShowingFailure(std::forward<Body>(body), [parent](const char* message) { ShowErrorBox(parent, message); });
}

}  // namespace morvane
