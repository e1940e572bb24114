// SPDX-License-Identifier: MIT
#pragma once

#include "batch_command_line.h"
#include "batch_reporter.h"
#include "report_form.h"

namespace morvane {

// --watch: a first run over each directory (converting what changed, as
// --update does; an empty directory waits for its first file), then each
// ".aqi" file converted as soon as its writer is done with it, a line for
// each, until a directory is gone (status 2) or a signal ends the tool
// (SIGTERM, as a service is stopped: status 0). One file's failure is told
// and the watch goes on; every output is on disk before it is told. With
// --recursive, every folder below each directory is watched too, each
// from the moment it comes, and what it holds then is converted; one that
// goes (removed, moved or renamed) is watched no more, and the watch goes
// on.
// Returns the status to end with; throws Failure where the watch cannot
// begin, and EndRequested where a request ended it.
int WatchDirectories(BatchReporter& reporter, ReportForm& form, const BatchArguments& arguments);

}  // namespace morvane
