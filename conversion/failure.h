#pragma once

#include <stdexcept>
#include <string>

namespace morvane {

// Every failure of a command carries the text the user is shown.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failed file operation; the message comes from the error-code table.
class IoError : public Failure {
 public:
  explicit IoError(int error_code);
  int error_code() const { return error_code_; }

 private:
  int error_code_;
};

// The user-facing message for a system error code (errno).
std::string MessageForErrorCode(int error_code);

// Throws the IoError for the current errno.
[[noreturn]] void ThrowLastIoError();

}  // namespace morvane
