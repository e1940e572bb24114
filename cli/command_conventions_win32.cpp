// SPDX-License-Identifier: MIT
#include "command_conventions.h"

#include "shell_quote.h"

namespace morvane {

std::string ReportedName(std::string_view name) { return DoubleQuoted(name); }

bool SlashQuestionAsksForHelp() { return true; }

// Windows asks a console program to end by its console's events, each of
// which ends the tool as Ctrl+C does.
std::string_view WatchEndingHelp() {
  return "                        status 2 when a directory is gone, 130 on Ctrl+C,\n"
         "                        Ctrl+Break, the console's closing, logoff or\n"
         "                        shutdown\n";
}

}  // namespace morvane
