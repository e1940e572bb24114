// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <vector>

namespace morvane {

// The commands of a window, carried out one at a time. A command chosen
// while another is carried out (during a run's pause) is held back until it
// has ended, each command at most once, and then carried out in the order
// chosen.
class WindowCommands {
 public:
  enum class Command { kShowFiles, kConvert };

  // `carry_out` carries out one command and returns whether it completed:
  // after a failure the commands held back are dropped, so that the user
  // sees the error and decides again.
  explicit WindowCommands(std::function<bool(Command)> carry_out) : carry_out_(std::move(carry_out)) {}

  // Carries out `command` and whatever is chosen meanwhile; only holds it
  // back when called while a command is carried out.
  void Choose(Command command);
  // No further command is carried out (the window is closing); one under
  // way ends as it ends.
  void Stop() { stopped_ = true; }

  bool busy() const { return busy_; }
  bool stopped() const { return stopped_; }

 private:
  std::function<bool(Command)> carry_out_;
  std::vector<Command> held_back_;
  bool busy_ = false;
  bool stopped_ = false;
};

}  // namespace morvane
