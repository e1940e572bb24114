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

// `GetConsoleMode` succeeds only on a console handle, so a file or a pipe gives false.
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
  // Both edges are inclusive: Left 0 and Right 119 make 120 columns. This is the visible window,
  // which can be narrower than the screen buffer.
  return static_cast<size_t>(screen.srWindow.Right - screen.srWindow.Left + 1);
}

bool CanBlankBelowCursor(Stream stream) { return TerminalColumns(stream).has_value(); }

void ShowAtRowStart(Stream stream, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO screen{};
  if (!::GetConsoleScreenBufferInfo(handle, &screen)) ThrowLastIoError();
  const COORD row_start{0, screen.dwCursorPosition.Y};
  // Counts from the cursor's row to the end of the buffer, not of the window: 120 columns, 30 rows
  // and the cursor in row 28 give 120 * 2 = 240 cells.
  const DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y - row_start.Y);
  DWORD done = 0;
  // Characters and attributes are filled separately, as blanks alone would keep old colours.
  // Neither fill moves the cursor, so it is set to the row's start for the text to begin there.
  if (!::FillConsoleOutputCharacterW(handle, L' ', cells, row_start, &done) ||
      !::FillConsoleOutputAttribute(handle, screen.wAttributes, cells, row_start, &done) ||
      !::SetConsoleCursorPosition(handle, row_start)) {
    ThrowLastIoError();
  }
  WriteOutput(stream, text);
  // `row_start` was taken before the text was written. It still names the right row only because
  // the text is narrower than the terminal and does not wrap or scroll.
  if (!::SetConsoleCursorPosition(handle, row_start)) ThrowLastIoError();
}

void WriteOutput(Stream stream, std::string_view text) {
  const HANDLE handle = ::GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  // A process may have no standard handle at all (null). That case, files and pipes all go on to
  // the byte-wise write below.
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
    const std::wstring wide = WideFromUtf8(text);
    DWORD written = 0;
    if (!::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)) ThrowLastIoError();
    return;
  }
  WriteToStandardStream(stream == Stream::kError, text);
}

}  // namespace morvane
