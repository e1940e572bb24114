// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "error_box_text.h"

namespace morvane {

// The application's one display of a failure: a modal message box captioned
// "Morvane", with the error icon and one OK button, showing the message with
// the full-stop rule applied (ErrorBoxText).
void ShowErrorBox(HWND owner, std::string_view message);

// Runs a command's body; a failure is shown in the error box instead of
// leaving the window procedure (an exception must not pass through the
// system's code). Returns whether the body completed.
template <class Body>
bool RunGuarded(HWND owner, Body&& body) {
  return RunShowingFailure(std::forward<Body>(body), [owner](const char* message) { ShowErrorBox(owner, message); });
}

// Replaces the system's message box (tests read what it would show); an
// empty function restores it.
using MessageBoxFunction = std::function<int(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)>;
void SetMessageBoxForTesting(MessageBoxFunction message_box);

// Every message box of the program, the error box and the command line's.
int ShowMessageBox(HWND owner, const std::wstring& text, UINT type);

}  // namespace morvane
