// SPDX-License-Identifier: MIT
#pragma once

// The batch tool's console: its standard streams, arguments, report and
// interrupts.

#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Makes sure the standard input, output and error are open (on the null
// device where they are not) before the program opens any file, so that no
// file it opens can be taken for one of them; throws IoError.
void EnsureStandardStreamsOpen();

// For the batch tool: its arguments after the program's name, as UTF-8 on
// Windows (read as UTF-16); and its report and messages, written so that a
// console shows the names right (UTF-16 to a Windows console, the bytes as
// they are elsewhere). WriteOutput throws IoError when the text cannot be
// written.
std::vector<std::string> CommandLineArguments(int argc, char** argv);
enum class Stream { kOutput, kError };
// A report read by a pipe that has closed (`morvane-convert | head -1`) makes
// WriteOutput fail like any other write instead of ending the process.
void ReportClosedPipesAsWriteFailures();
// A console's interrupt (Ctrl+C, Ctrl+Break, its closing, logoff, shutdown)
// ends the process with `exit_status`, never halfway through putting a file
// in place, and leaves no temporary file (on POSIX the signal does that).
void EndOnConsoleInterrupt(int exit_status);
// From now on SIGTERM, the way a service manager stops a service, ends the
// process with status 0 once its temporaries are removed, as any ending
// signal does (on Windows there is no such signal: nothing changes).
void EndWithSuccessWhenAskedToTerminate();
void WriteOutput(Stream stream, std::string_view text);
// Whether the stream goes to a terminal (a console on Windows), where a
// line that rewrites itself can show progress.
bool IsTerminal(Stream stream);

}  // namespace morvane
