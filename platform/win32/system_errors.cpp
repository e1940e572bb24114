// SPDX-License-Identifier: MIT
// The system's error codes as the program's messages, on Windows.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "failure.h"
#include "platform_testing.h"
#include "support.h"
#include "system_errors.h"

namespace morvane {

// Turns Win32 error codes into text and into IoError exceptions. SystemErrorText asks the system
// for its own wording and gives an empty string when it has none, while MessageForErrorCode uses
// fixed wording for a few codes and the number for the others.
std::string SystemErrorText(int error_code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error_code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0,
      nullptr);
  if (length == 0 || text == nullptr) return {};
  // Copied so that the buffer the system allocated can be freed before trimming and conversion.
  std::wstring wide(text, length);
  ::LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) wide.pop_back();
  return Utf8(wide);
}

// The messages users know from the program; none for every other code,
// shown as "I/O error N" with the system's own number.
static const char* KnownMessage(int error_code) {
  switch (error_code) {
    case ERROR_FILE_NOT_FOUND: return "File not found";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_CANT_RESOLVE_FILENAME: return "Invalid filename";
    case ERROR_TOO_MANY_OPEN_FILES: return "Too many open files";
    case ERROR_ACCESS_DENIED: return "File access denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "Disk full";
    default: return nullptr;
  }
}

std::string MessageForErrorCode(int error_code) {
  const char* known = KnownMessage(error_code);
  return known != nullptr ? std::string(known) : "I/O error " + std::to_string(error_code);
}

bool MessageTableKnows(int error_code) { return KnownMessage(error_code) != nullptr; }

// Call this directly after the failed function, before another system call can replace the last
// error.
void ThrowLastIoError() { throw IoError(static_cast<int>(::GetLastError())); }
void ThrowFileNotFound() { throw IoError(ERROR_FILE_NOT_FOUND); }

int DiskFullErrorCodeForTesting() { return ERROR_DISK_FULL; }

}  // namespace morvane
