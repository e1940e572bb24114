// SPDX-License-Identifier: MIT
#include "event_pause.h"

#include <windows.h>

#include "window_support.h"

namespace morvane {

bool EventPause::PauseWithEvents(int milliseconds) {
  const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  for (ULONGLONG now = ::GetTickCount64(); !stopped_ && now < end; now = ::GetTickCount64()) {
    // Input already queued wakes the wait too, not only input arriving.
    ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    while (!stopped_ && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(message.wParam));  // for the loop that owns it
        return false;
      }
      DispatchWithDialogKeys(message);
    }
  }
  return !stopped_;
}

}  // namespace morvane
