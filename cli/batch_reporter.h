// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "failure.h"
#include "progress_line.h"

namespace morvane {

// Everything the batch tool tells: the report on standard output, line by
// line (so that a script sees each file as it goes), messages on standard
// error, and the progress line when it shows one, kept out of their way.
class BatchReporter {
 public:
  // Without a progress line until ShowProgress.
  BatchReporter() = default;
  BatchReporter(const BatchReporter&) = delete;
  BatchReporter& operator=(const BatchReporter&) = delete;

  // From now on the runs show the progress line, first at that moment.
  void ShowProgress(ProgressLine::Shown shown) { progress_.emplace(shown); }

  // A line of the report. It is checked at every line: a report that
  // cannot be written throws, naming standard output, and from then on
  // report_failed() holds.
  void PrintLine(std::string_view prefix, std::string_view text);
  // A message on standard error, "morvane-convert: " before it; `text` must
  // be printable already (PrintableText). A message that cannot be written
  // is lost: nothing is left to tell it on.
  void PrintError(const std::string& text);
  // A failure with the file and the step where it happened; a code the
  // message table does not know is followed by the system's own text.
  void PrintFailure(const Failure& failure);
  // Whether the report could not be written: nothing more can be told.
  bool report_failed() const { return report_failed_; }

  // The progress line follows a directory's run from StartRun to EndRun.
  void StartRun(size_t files_total);
  void FileDone();
  void EndRun();
  // What the run counts its input bytes into; none without a progress line.
  std::atomic<uint64_t>* bytes_read();

 private:
  void WriteLine(Stream stream, const std::string& line);

  std::optional<ProgressLine> progress_;
  bool report_failed_ = false;
};

}  // namespace morvane
