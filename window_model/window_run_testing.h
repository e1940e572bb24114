// SPDX-License-Identifier: MIT
#pragma once

// What the tests ask of the window's run beyond what the windows do.

#include <string>

#include "conversion_run.h"
#include "window_run.h"

namespace morvane {

// "Convert --->" as ConvertFiles runs it, with run options of the caller's
// (a run that keeps going after a failure, say), each file's outcome told
// to `also_told` as well.
std::string ConvertFilesAlsoTelling(const MainDisplays& displays, const Folder& folder,
                                    const PauseAfterWrittenFile& pause, RunReport& also_told,
                                    const RunOptions& options);

}  // namespace morvane
