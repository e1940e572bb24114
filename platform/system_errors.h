// SPDX-License-Identifier: MIT
#pragma once

// The system's error codes, as the program shows and throws them. Each
// platform file (posix/, win32/) implements this part of the platform
// layer, as it does the folder, output file, scratch file, process and
// console parts.

#include <string>

namespace morvane {

// The user-facing message for one of the system's error codes (errno, or
// GetLastError on Windows); throws nothing.
std::string MessageForErrorCode(int error_code);
// Whether that message is one of the program's own, not the "I/O error N"
// of a code it does not know.
bool MessageTableKnows(int error_code);
// The system's own text for an error code (strerror, FormatMessage), or
// empty.
std::string SystemErrorText(int error_code);
// Throws the IoError for the last error of the system.
[[noreturn]] void ThrowLastIoError();
// Throws the system's IoError for a file that is not there.
[[noreturn]] void ThrowFileNotFound();

}  // namespace morvane
