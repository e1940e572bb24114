// SPDX-License-Identifier: MIT
#pragma once

class QEventLoop;

namespace morvane {

// A pause that keeps the window drawn and responsive: it waits in the event
// loop, using no processor time, and can be cut short from an event handled
// meanwhile (the window being closed).
class EventPause {
 public:
  // Returns after `milliseconds` have passed, never earlier, unless Stop()
  // was called; returns false then. A modal box opened meanwhile holds the
  // return until it is closed.
  bool PauseWithEvents(int milliseconds);

  // Ends a running pause at once, and every later one.
  void Stop();

 private:
  QEventLoop* loop_ = nullptr;
  bool stopped_ = false;
};

}  // namespace morvane
