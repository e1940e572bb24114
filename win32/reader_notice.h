// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "reader_phrases.h"

namespace morvane {

// The window's phrases for screen readers, paced as ReaderPhrases says: a
// timer of the window's own (WM_TIMER with kReaderPhrasesTimer) tells them
// when they are due.
class ReaderNotice {
 public:
  static constexpr UINT_PTR kReaderPhrasesTimer = 0x52454144;  // "READ"
  explicit ReaderNotice(HWND window) : window_(window) {}
  void Tell(const std::string& text);
  // The window's WM_TIMER: whether it was this one's.
  bool OnTimer(UINT_PTR timer);

 private:
  HWND window_;
  ReaderPhrases phrases_;
};

// Tells screen readers `text` (bytes, shown as the window shows them)
// without moving the focus: a UI Automation notification from `window`,
// queued after whatever the reader is saying (NotificationProcessing_All).
// Systems without notifications (Windows before 10 version 1709, Wine 8)
// tell nothing.
void NotifyReaders(HWND window, const std::string& text);

// The system's notification call, as NotifyReaders makes it; replaced by
// tests, which have no reader to hear it. An empty function restores it.
struct ReaderNotification {
  HWND window;
  int kind;        // NotificationKind
  int processing;  // NotificationProcessing
  std::wstring text;
  std::wstring activity;
};
void SetReaderNotificationForTesting(std::function<void(const ReaderNotification&)> raise);

}  // namespace morvane
