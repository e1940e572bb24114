// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

// What the window's command line asks for: the folder to work in (or a file
// in it), or the help or the version.
struct WindowCommandLine {
  enum class Action { kStart, kHelp, kVersion, kRefuse };
  Action action = Action::kStart;
  std::string folder;   // empty: the current directory
  std::string message;  // the help, the version, or why it is refused
};

// Arguments as UTF-8, the program's name left out.
WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments);
