// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// How the batch tool speaks to the shell of its platform: names in its
// report quoted as that shell reads them back (a POSIX shell's $'...', or
// cmd's and PowerShell's double quotes), and the help asked for in that
// platform's way too (Windows programs take "/?").
std::string ReportedName(std::string_view name);
bool SlashQuestionAsksForHelp();
// The help's words for what ends a watch from outside, as this platform's
// processes are asked to end: lines of the help's option column.
std::string_view WatchEndingHelp();

}  // namespace morvane
