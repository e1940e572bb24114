// SPDX-License-Identifier: MIT
// The system's error codes as the program's messages, on Linux.
#include <cerrno>
#include <cstring>
#include <string>

#include "failure.h"
#include "platform_testing.h"
#include "system_errors.h"

namespace morvane {

namespace {

struct ErrorMessage {
  int error_code;
  const char* message;
};

// The messages users know from the program; every other code is shown as
// "I/O error N" with the system's own number.
constexpr ErrorMessage kErrorMessages[] = {
    {ENOENT, "File not found"},
    {ENOTDIR, "Invalid filename"},
    {ENAMETOOLONG, "Invalid filename"},
    {ELOOP, "Invalid filename"},
    {EMFILE, "Too many open files"},
    {ENFILE, "Too many open files"},
    {EACCES, "File access denied"},
    {EPERM, "File access denied"},
    {EISDIR, "File access denied"},
    {EROFS, "File access denied"},
    {ETXTBSY, "File access denied"},
    {ENOSPC, "Disk full"},
    {EDQUOT, "Disk full"},
    {EFBIG, "Disk full"},
};

}  // namespace

static const char* KnownMessage(int error_code) {
  for (const ErrorMessage& entry : kErrorMessages) {
    if (entry.error_code == error_code) return entry.message;
  }
  return nullptr;
}

std::string MessageForErrorCode(int error_code) {
  const char* known = KnownMessage(error_code);
  return known != nullptr ? std::string(known) : "I/O error " + std::to_string(error_code);
}

bool MessageTableKnows(int error_code) { return KnownMessage(error_code) != nullptr; }

std::string SystemErrorText(int error_code) {
  char text[256] = {};
  // The GNU strerror_r returns its text, which need not be in `text`.
  const char* said = ::strerror_r(error_code, text, sizeof text);
  return said != nullptr ? std::string(said) : std::string();
}

void ThrowLastIoError() { throw IoError(errno); }
void ThrowFileNotFound() { throw IoError(ENOENT); }

int DiskFullErrorCodeForTesting() { return ENOSPC; }

}  // namespace morvane
