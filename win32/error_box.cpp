// SPDX-License-Identifier: MIT
#include "error_box.h"

#include "error_box_text.h"
#include "maker.h"
#include "screen_text.h"

namespace morvane {

namespace {

MessageBoxFunction& ReplacedMessageBox() {
  // Built at first use and empty until SetMessageBoxForTesting fills it; empty means the system's
  // box.
  static MessageBoxFunction message_box;
  return message_box;
}

}  // namespace

int ShowMessageBox(HWND owner, const std::wstring& text, UINT type) {
  const std::wstring title = WideFromUtf8(maker::kApplicationTitle);
  if (ReplacedMessageBox()) return ReplacedMessageBox()(owner, text, title.c_str(), type);
  return ::MessageBoxW(owner, text.c_str(), title.c_str(), type);
}

void ShowErrorBox(HWND owner, std::string_view message) {
  // Messages carry file names, which are ANSI text.
  ShowMessageBox(owner, ToScreenText(ErrorBoxText(message)), MB_OK | MB_ICONERROR);
}

void SetMessageBoxForTesting(MessageBoxFunction message_box) { ReplacedMessageBox() = std::move(message_box); }

}  // namespace morvane
