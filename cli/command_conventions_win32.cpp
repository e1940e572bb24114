// SPDX-License-Identifier: MIT
#include "command_conventions.h"

#include "shell_quote.h"

namespace morvane {

std::string ReportedName(std::string_view name) { return DoubleQuoted(name); }

bool AsksForHelp(std::string_view argument) { return argument == "/?"; }

}  // namespace morvane
