// SPDX-License-Identifier: MIT
#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvane {

// Every failure of a command carries the text the user is shown. Where one
// file's step failed, it also names the file and the step ("cannot read",
// "cannot write") for reports that say so; the window shows the message
// alone.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;

  const std::string& file() const { return file_; }
  const std::string& step() const { return step_; }
  // Whether what failed is a folder (its listing, its flush), not a file.
  bool about_folder() const { return about_folder_; }
  // Names the file and the step unless an inner step already did.
  void AddContext(std::string_view file, std::string_view step);
  // The same for a folder.
  void AddFolderContext(std::string_view folder, std::string_view step);

 private:
  std::string file_;
  std::string step_;
  bool about_folder_ = false;
};

inline constexpr std::string_view kReadStep = "cannot read";
inline constexpr std::string_view kWriteStep = "cannot write";
inline constexpr std::string_view kFlushStep = "cannot flush";
inline constexpr std::string_view kPermissionsStep = "cannot set permissions";

// A failed file operation, with the system's error code; the message comes
// from the error-code table (MessageForErrorCode).
class IoError : public Failure {
 public:
  explicit IoError(int error_code);
  int error_code() const { return error_code_; }
  // Whether its message is the program's own for the code, not the
  // "I/O error N" of a code the program does not know.
  bool message_known() const { return message_known_; }

 private:
  int error_code_;
  bool message_known_;
};

// What a failed step was of.
enum class StepOf { kFile, kFolder };
// Runs `body` and returns what it returns; a Failure on its way out is
// named as the step `step` of `name`, a file or a folder (unless an inner
// step named it already).
template <class Body>
decltype(auto) NamingFailures(std::string_view name, std::string_view step, Body&& body, StepOf of = StepOf::kFile) {
  try {
    return body();
  } catch (Failure& failure) {
    if (of == StepOf::kFolder) {
      failure.AddFolderContext(name, step);
    } else {
      failure.AddContext(name, step);
    }
    throw;
  }
}

// The text a user is shown for anything a command throws: a Failure's own
// message, "Not enough memory" where memory ran out, else the exception's
// text.
std::string MessageOf(const std::exception& failure);

// Why a step failed: the failure's message, and where the program does not
// know its code, the system's own text after it ("I/O error 5
// (Input/output error)").
std::string ReasonOf(const Failure& failure);

}  // namespace morvane
