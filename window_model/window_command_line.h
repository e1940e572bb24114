// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "folder.h"

namespace morvane {

// What the window's command line asks for: help, the version, or to start,
// optionally in a folder (a file stands for the folder it lies in).
struct WindowCommandLine {
  enum class Action { kStart, kHelp, kVersion, kRefuse };
  Action action = Action::kStart;
  std::string folder;   // kStart: empty for the current directory
  // kStart without a folder: the user is asked for one first
  // (--choose-folder, as the desktop menu starts the window).
  bool choose_folder = false;
  std::string message;  // kHelp and kVersion: the text; kRefuse: the reason
};

// How the window's platform spells its options: Windows programs also take
// "/?" for the help; a window system may take options of its own (Qt's
// -platform, -style, -display, ...), which are left to it.
struct CommandLineConventions {
  bool slash_question_is_help = false;
  std::vector<std::string> window_system_options_with_value = {};  // "-style", as given with one dash
  std::vector<std::string> window_system_flags = {};               // "-reverse"
  // Whether the window can ask for its folder (--choose-folder).
  bool offers_folder_choice = false;
};

// Parses the arguments after the program's name, bytes as the system gives
// them: options anywhere before "--", at most one path, which must exist.
WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments,
                                         const CommandLineConventions& conventions = {});

// The help text, which the manual page morvane(1) must agree with.
std::string WindowHelpText(const CommandLineConventions& conventions = {});

// The folder the window works in, as the command line names it (empty: the
// current directory). A failure says why in the words the batch tool uses:
// "cannot work in 'FOLDER': File access denied". Throws Failure.
Folder OpenWindowFolder(const std::string& folder);

}  // namespace morvane
