// SPDX-License-Identifier: MIT
#pragma once

namespace morvane {

// A pause that keeps the windows drawn and responsive: it sleeps until a
// message arrives or the time is up, handling every message meanwhile, and
// can be cut short from a handler run meanwhile (the window being closed).
class EventPause {
 public:
  // Returns after `milliseconds` have passed, never earlier, unless Stop()
  // was called; returns false then. A modal box opened meanwhile holds the
  // return until it is closed.
  bool PauseWithEvents(int milliseconds);

  // Ends a running pause at once, and every later one.
  void Stop() { stopped_ = true; }

 private:
  bool stopped_ = false;
};

}  // namespace morvane
