// SPDX-License-Identifier: MIT
#include "command_conventions.h"

#include "shell_quote.h"

namespace morvane {

std::string ReportedName(std::string_view name) { return ShellQuoted(name); }

// "-h" and "--help" are options like any other; "/?" is a path here.
bool SlashQuestionAsksForHelp() { return false; }

std::string_view WatchEndingHelp() {
  return "                        status 2 when a directory is gone, 0 on SIGTERM\n";
}

}  // namespace morvane
