// SPDX-License-Identifier: MIT
#include "failure.h"

#include <new>

#include "system_errors.h"

namespace morvane {

void Failure::AddContext(std::string_view file, std::string_view step) {
  // A non-empty step_ is what marks the failure as named, so a call with an empty step leaves it
  // open to the next caller up the stack.
  if (!step_.empty()) return;
  file_ = file;
  step_ = step;
}

void Failure::AddFolderContext(std::string_view folder, std::string_view step) {
  // Tested here although AddContext tests it again: without this, a file's failure passing out
  // through a folder step would keep the file's name but be flagged as a folder's.
  if (!step_.empty()) return;
  AddContext(folder, step);
  about_folder_ = true;
}

IoError::IoError(int error_code)
    : Failure(MessageForErrorCode(error_code)), error_code_(error_code), message_known_(MessageTableKnows(error_code)) {}

std::string ReasonOf(const Failure& failure) {
  std::string reason = failure.what();
  const auto* io_error = dynamic_cast<const IoError*>(&failure);
  if (io_error == nullptr || io_error->message_known()) return reason;
  if (const std::string system_text = SystemErrorText(io_error->error_code()); !system_text.empty()) {
    reason += " (" + system_text + ")";
  }
  return reason;
}

std::string MessageOf(const std::exception& failure) {
  if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) return "Not enough memory";
  return failure.what();
}

}  // namespace morvane
