// SPDX-License-Identifier: MIT
#pragma once

// The process: its standard streams and arguments, its threads,
// processors, descriptors, and its end.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Writes all of `text` to the standard output (or error) at once, past the
// C library's buffers, so that no buffer a caller's environment sets up
// (stdbuf) can swallow the failure; throws IoError. (A Windows console is
// written as text of its own: see the batch tool's console.)
void WriteToStandardStream(bool error_stream, std::string_view text);

// Which standard streams were closed when the program started.
struct ClosedStandardStreams {
  bool input = false;
  bool output = false;
  bool error = false;
};
// Makes sure the standard input, output and error are open (on the null
// device where they are not) before the program opens any file, so that no
// file it opens can be taken for one of them; says which were closed (on
// Windows, none is reopened); throws IoError.
ClosedStandardStreams EnsureStandardStreamsOpen();

// The program's arguments after its name, as UTF-8 on Windows (read as
// UTF-16).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// A console's interrupt (Ctrl+C, Ctrl+Break, its closing, logoff, shutdown)
// ends the process with `exit_status`, never halfway through putting a file
// in place, and leaves no temporary file (on POSIX the signal does that).
void EndOnConsoleInterrupt(int exit_status);
// From now on SIGTERM, the way a service manager stops a service, ends the
// process with status 0 once its temporaries are removed, as any ending
// signal does (on Windows there is no such signal: nothing changes).
void EndWithSuccessWhenAskedToTerminate();

inline constexpr size_t kSmallThreadStackSize = size_t{1} << 20;
// Gives the threads the process starts from now on stacks of a size that
// suits the converter's (1 MiB) instead of the system's default (8 MiB on
// Linux), so that under a memory limit their stacks leave room for their
// buffers. Call it before any thread starts.
void UseSmallThreadStacks();

// Whether `bytes` more memory could be had now: address space, which a
// limit such as RLIMIT_AS bounds, on POSIX; commit charge, which a job's
// limit bounds, on Windows. Nothing is kept and no page is touched.
bool HasRoomForMemory(size_t bytes);

// The processors this process may run on (at least 1).
unsigned UsableProcessorCount();
// How many files this process may have open at once.
size_t OpenFileLimit();
// Raises that number to the most the system permits this process (on
// POSIX the hard limit of descriptors; Windows' handles have no small
// limit), for a tool that holds a folder open for each folder it watches.
void AllowMostOpenFiles();

// Ends the process there and then with `status`: no destructor and no
// handler runs, and no file is flushed.
[[noreturn]] void EndProcessNow(int status);

}  // namespace morvane
