// SPDX-License-Identifier: MIT
// The batch tool's console on Windows: UTF-16 to a console, the bytes as
// they are to a file or a pipe.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "console.h"
#include "failure.h"
#include "platform_win32.h"
#include "system_errors.h"

namespace morvane {

void RememberClosedStandardStreams(ClosedStandardStreams) {}  // none is reopened here

void ReportClosedPipesAsWriteFailures() {}  // a closed pipe fails the write here already

bool IsTerminal(Stream stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), &mode) != 0;
}

std::optional<size_t> TerminalColumns(Stream stream) {
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE),
                                    &screen)) {
    return std::nullopt;
  }
  return static_cast<size_t>(screen.srWindow.Right - screen.srWindow.Left + 1);
}

void WriteOutput(Stream stream, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
    const std::wstring wide = WideFromUtf8(text);
    DWORD written = 0;
    if (!::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) ThrowLastIoError();
    return;
  }
  WriteToStandardStream(stream == Stream::kError, text);
}

}  // namespace morvane
