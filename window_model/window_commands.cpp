// SPDX-License-Identifier: MIT
#include "window_commands.h"

#include <algorithm>

namespace morvane {

void WindowCommands::Choose(Command command) {
  if (std::find(held_back_.begin(), held_back_.end(), command) == held_back_.end()) held_back_.push_back(command);
  if (busy_) return;  // carried out once the command under way has ended
  struct Busy {
    bool& busy;
    explicit Busy(bool& flag) : busy(flag) { busy = true; }
    ~Busy() { busy = false; }
  } busy(busy_);
  while (!held_back_.empty() && !stopped_) {
    const Command next = held_back_.front();
    held_back_.erase(held_back_.begin());
    if (!carry_out_(next)) held_back_.clear();
  }
}

}  // namespace morvane
