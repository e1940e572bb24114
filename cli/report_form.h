// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "batch_reporter.h"
#include "failure.h"
#include "file_list.h"

namespace morvane {

// What the batch tool reports, in the form asked for: lines for people
// (the default) or, with --json, one JSON object a line for programs. Each
// event names the folder operand it is of, as it was given ("." for none).
// Failures go to standard error in both forms, as a message; the JSON form
// also reports them as objects.
class ReportForm {
 public:
  virtual ~ReportForm() = default;

  // Before a folder's report when several are converted.
  virtual void Heading(const std::string& folder, bool first) = 0;
  virtual void Listing(const std::string& folder, size_t files) = 0;
  // Where an output goes: `output_folder`, as the tool names it (empty:
  // the folder itself), and `output`, its name there; `dry_run`: not
  // written, only checked.
  struct Output {
    const std::string& output_folder;
    const std::string& output;
  };
  virtual void Written(const std::string& folder, const ListedFile& input, const Output& output, bool dry_run) = 0;
  virtual void Rejected(const std::string& folder, const ListedFile& input) = 0;
  virtual void UpToDate(const std::string& folder, const ListedFile& input, const Output& output) = 0;
  virtual void Failed(const std::string& folder, const Failure& failure) = 0;
  // A folder's summary: its errors (rejected and failed files, and
  // failures of the folder), and with --update the files left as they were.
  struct Summary {
    size_t errors = 0;
    std::optional<size_t> up_to_date;
    int status = 0;
  };
  virtual void FolderSummary(const std::string& folder, const Summary& summary) = 0;
  // The one summary of a run over trees of folders (--recursive), of no
  // folder of its own.
  virtual void RunSummary(const Summary& summary) = 0;
  // The run's end, with the tool's exit status.
  virtual void End(int status) = 0;
};

std::unique_ptr<ReportForm> TextReportForm(BatchReporter& reporter);
std::unique_ptr<ReportForm> JsonReportForm(BatchReporter& reporter);

}  // namespace morvane
