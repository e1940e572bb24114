#include "failure.h"

#include <cerrno>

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

std::string MessageForErrorCode(int error_code) {
  for (const ErrorMessage& entry : kErrorMessages) {
    if (entry.error_code == error_code) return entry.message;
  }
  return "I/O error " + std::to_string(error_code);
}

void Failure::AddContext(std::string_view file, std::string_view step) {
  if (!step_.empty()) return;
  file_ = file;
  step_ = step;
}

IoError::IoError(int error_code)
    : Failure(MessageForErrorCode(error_code)), error_code_(error_code) {}

void ThrowLastIoError() { throw IoError(errno); }

}  // namespace morvane
