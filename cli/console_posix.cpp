// SPDX-License-Identifier: MIT
// The batch tool's console on Linux: its report on the standard streams.
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "console.h"
#include "failure.h"

namespace morvane {

namespace {
ClosedStandardStreams g_closed_at_start;
}  // namespace

void RememberClosedStandardStreams(ClosedStandardStreams closed) { g_closed_at_start = closed; }

void ReportClosedPipesAsWriteFailures() { ::signal(SIGPIPE, SIG_IGN); }

// Each text goes to the descriptor at once, past stdio: a buffer that
// stdbuf or a preload set up could swallow a write's failure (a line-buffered
// stdout's flush inside fwrite fails, yet fwrite counts the bytes as taken).
void WriteOutput(Stream stream, std::string_view text) {
  // A stream closed at the start stands open on the null device: writing
  // to it fails as it would have.
  if (stream == Stream::kOutput ? g_closed_at_start.output : g_closed_at_start.error) throw IoError(EBADF);
  WriteToStandardStream(stream == Stream::kError, text);
}

bool IsTerminal(Stream stream) { return ::isatty(stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO) == 1; }

std::optional<size_t> TerminalColumns(Stream stream) {
  winsize size{};
  if (::ioctl(stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return std::nullopt;
  }
  return size.ws_col;
}

bool CanBlankBelowCursor(Stream stream) {
  // Every terminal but a dumb one takes the VT100's erase below.
  const char* const terminal = std::getenv("TERM");
  return IsTerminal(stream) && terminal != nullptr && *terminal != '\0' && std::strcmp(terminal, "dumb") != 0;
}

void ShowAtRowStart(Stream stream, std::string_view text) {
  // One write: the terminal never shows the row blank between two draws.
  WriteOutput(stream, std::string("\r\x1b[J").append(text).append("\r"));
}

}  // namespace morvane
