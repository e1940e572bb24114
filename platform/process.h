// SPDX-License-Identifier: MIT
#pragma once

// The process: its standard streams and arguments, its threads,
// processors, descriptors, and its end.

#include <cstddef>
#include <exception>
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

// A request to end the process (on POSIX SIGINT, SIGTERM and SIGHUP; on
// Windows Ctrl+C, Ctrl+Break, the console's closing, logoff, shutdown),
// raised by the tasks that check for it (a run, at its next block or file;
// a FolderWatch's wait, at once), so that the program ends in order: what
// it did so far told, no file put in place halfway, no temporary left.
class EndRequested : public std::exception {
 public:
  const char* what() const noexcept override { return "The program was asked to end"; }
};

// From now on a first request to end is met in order, as EndRequested; the
// caller then tells what it must and calls EndAsRequested. A second one
// ends the process at once, never halfway through putting a file in place
// and with no temporary left (on POSIX each other ending signal does so at
// the first). `interrupted_status` is the status where no signal tells one
// (on Windows).
void EndInOrderWhenAsked(int interrupted_status);
// Whether an end was asked for (cheap: a task may ask for every block).
bool EndIsRequested();
// Throws EndRequested where an end was asked for.
void ThrowIfEndRequested();
// The status the asked-for end gives: 128 + the signal's number, as a shell
// reports it; 0 for SIGTERM after EndWithSuccessWhenAskedToTerminate; on
// Windows `interrupted_status`.
int RequestedEndStatus();
// Ends the process as the request asks, where a signal asked it (the
// process then ends by that signal, as a parent expects); returns where the
// end is only a status, for the caller to return RequestedEndStatus().
void EndAsRequested();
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
