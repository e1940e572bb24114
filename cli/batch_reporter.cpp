// SPDX-License-Identifier: MIT
#include "batch_reporter.h"

#include "command_conventions.h"
#include "console.h"
#include "shell_quote.h"
#include "system_errors.h"

namespace morvane {

void BatchReporter::WriteLine(Stream stream, const std::string& line) {
  if (progress_) {
    progress_->WriteLine(stream, line);
  } else {
    WriteOutput(stream, line);
  }
}

// The flag is set before the failure goes on, so whoever catches it can ask `report_failed()` and
// stop. It is never reset.
void BatchReporter::PrintLine(std::string_view prefix, std::string_view text) {
  try {
    WriteLine(Stream::kOutput, std::string(prefix) + std::string(text) + "\n");
  } catch (Failure& failure) {
    report_failed_ = true;
    failure.AddContext("stdout", kWriteStep);
    throw;
  }
}

// A lost message leaves `report_failed_` as it was: only the report on standard output decides
// whether a run can go on.
void BatchReporter::PrintError(const std::string& text) {
  try {
    WriteLine(Stream::kError, "morvane-convert: " + text + "\n");
  } catch (const Failure&) {
    // Standard error itself cannot be written: nothing is left to tell it on.
  }
}

// Gives "name: step: reason", or the reason alone where the failure names no file. The whole line
// is made printable, as `PrintError` requires.
void BatchReporter::PrintFailure(const Failure& failure) {
  std::string line;
  if (!failure.file().empty()) line += ReportedName(failure.file()) + ": " + failure.step() + ": ";
  line += ReasonOf(failure);
  PrintError(PrintableText(line));
}

// This and the next two do nothing without a progress line, so a run can call them
// unconditionally.
void BatchReporter::StartRun(size_t files_total) {
  if (progress_) progress_->StartRun(files_total);
}

void BatchReporter::FileDone() {
  if (progress_) progress_->FileDone();
}

void BatchReporter::EndRun() {
  if (progress_) progress_->EndRun();
}

std::atomic<uint64_t>* BatchReporter::bytes_read() { return progress_ ? progress_->bytes_read() : nullptr; }

}  // namespace morvane
