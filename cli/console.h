// SPDX-License-Identifier: MIT
#pragma once

// The batch tool's console: its report and messages on the standard
// streams.

#include <cstddef>
#include <optional>
#include <string_view>

#include "process.h"

namespace morvane {

enum class Stream { kOutput, kError };

// The standard streams that were closed when the tool started stand open on
// the null device: writing to them fails as it would have.
void RememberClosedStandardStreams(ClosedStandardStreams closed);
// A report read by a pipe that has closed (`morvane-convert | head -1`) makes
// WriteOutput fail like any other write instead of ending the process.
void ReportClosedPipesAsWriteFailures();
// Writes the report and messages so that a console shows the names right
// (UTF-16 to a Windows console, the bytes as they are elsewhere); throws
// IoError when the text cannot be written.
void WriteOutput(Stream stream, std::string_view text);
// Whether the stream goes to a terminal (a console on Windows), where a
// line that rewrites itself can show progress.
bool IsTerminal(Stream stream);
// How many columns the terminal (console window) the stream goes to shows
// now; none where it is no terminal or does not say.
std::optional<size_t> TerminalColumns(Stream stream);
// Whether the stream goes to a terminal that can blank all it shows from
// its cursor on (one that takes ANSI escapes, a Windows console), for
// ShowAtRowStart.
bool CanBlankBelowCursor(Stream stream);
// Shows `text` (narrower than the terminal) from the start of the cursor's
// row, with the rest of that row and every row below it blanked, and leaves
// the cursor at the row's start. A terminal that narrows rewraps what it
// shows, the cursor's cell with it: a line shown so and wrapped onto more
// rows since is blanked whole by the next call.
void ShowAtRowStart(Stream stream, std::string_view text);

}  // namespace morvane
