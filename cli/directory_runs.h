// SPDX-License-Identifier: MIT
#pragma once

#include "batch_command_line.h"
#include "batch_reporter.h"
#include "report_form.h"

namespace morvane {

// Each directory in order, as a run of its own, or with --recursive each
// folder of its tree; the status is the worst of them. Without
// --keep-going, a folder that fails ends the tool there.
// Returns the status to end with; throws EndRequested where a request
// ended the run.
int ConvertDirectories(BatchReporter& reporter, ReportForm& form, const BatchArguments& arguments);

}  // namespace morvane
