// SPDX-License-Identifier: MIT
// The batch tool's console on Linux: its report on the standard streams.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "console.h"
#include "failure.h"
#include "system_errors.h"

namespace morvane {

namespace {
ClosedStandardStreams g_closed_at_start;
}  // namespace

void RememberClosedStandardStreams(ClosedStandardStreams closed) { g_closed_at_start = closed; }

void ReportClosedPipesAsWriteFailures() { ::signal(SIGPIPE, SIG_IGN); }


void WriteOutput(Stream stream, std::string_view text) {
  // A stream closed at the start stands open on the null device: writing
  // to it fails as it would have.
  if (stream == Stream::kOutput ? g_closed_at_start.output : g_closed_at_start.error) throw IoError(EBADF);
  FILE* file = stream == Stream::kOutput ? stdout : stderr;
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0) ThrowLastIoError();
}

bool IsTerminal(Stream stream) { return ::isatty(stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO) == 1; }

std::optional<size_t> TerminalColumns(Stream stream) {
  winsize size{};
  if (::ioctl(stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return std::nullopt;
  }
  return size.ws_col;
}

}  // namespace morvane
