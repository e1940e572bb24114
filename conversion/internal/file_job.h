// SPDX-License-Identifier: MIT
#pragma once

// A file of a run on its way from the list to the disk, and the steps each
// way of running takes with it: converting it, flushing it ahead.

#include <algorithm>
#include <climits>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "conversion_run.h"
#include "failure.h"
#include "file_converter.h"
#include "folder.h"
#include "output_file.h"
#include "process.h"

namespace morvane {

// The failure of an input that was made shorter while it was read.
inline constexpr std::string_view kInputShortenedMessage = "File shortened while being read";
// The failures of an input of a run that takes whole versions only (a
// watch's): a writer opened it before it was read, or changed it while it
// was read, and its next version is to come.
inline constexpr std::string_view kInputBeingWrittenMessage = "File is being written";
inline constexpr std::string_view kInputChangedMessage = "File changed while being read";

// Size of the fixed buffer each input file is read through.
inline constexpr size_t kInputBufferSize = size_t{1} << 20;

// Hands converted bytes to both the output file and the display; a failed
// write names the output file.
class TeeSink : public ByteSink {
 public:
  TeeSink(ByteSink& output, const std::string& output_name, ByteSink* display)
      : output_(output), output_name_(output_name), display_(display) {}
  void Write(std::string_view bytes) override {
    NamingFailures(output_name_, kWriteStep, [&] { output_.Write(bytes); });
    if (display_ != nullptr) display_->Write(bytes);
  }

 private:
  ByteSink& output_;
  const std::string& output_name_;
  ByteSink* display_;
};

// How failures and reports name an input: by its disk name where the run
// reads and writes in one folder, else by its full path.
inline std::string NamedInput(const RunFolders& folders, const std::string& disk_name) {
  return &folders.inputs == &folders.outputs ? disk_name : PathInFolder(folders.inputs.path(), disk_name);
}

// One input file converted into a new output file that is not in place yet.
struct ConvertedFile {
  bool accepted = false;
  std::unique_ptr<OutputFile> output;  // an accepted file's output, complete
};

// What every step of one run works from: its folders, and its options,
// the counter of bytes read that its progress display follows among them.
struct RunContext {
  RunFolders folders;
  const RunOptions& options;
};

// How one file is converted: whether its output is checked to be
// replaceable before the first byte is written, and where its converted
// bytes also go (none: nowhere else).
struct ConversionOfFile {
  bool check_output_first = false;
  ByteSink* converted_lines = nullptr;
};

// What one thread converts with: its input buffer and the converter's
// output buffers, taken once for all the files it converts.
struct ConversionWorkspace {
  static constexpr size_t kSize = kInputBufferSize + 2 * ConverterBuffers::kDefaultSize;

  std::unique_ptr<char[]> input{new char[kInputBufferSize]};
  ConverterBuffers output;
};

// A file of the run on its way from the list to the disk.
struct FileJob {
  size_t position = 0;
  ListedFile file;
  std::string input_path;      // how failures name it: its disk name, or its full path
  std::string output_name;     // the entry its output goes to
  bool output_exists = false;  // when it was chosen
  std::optional<EntryStatus> output_status;  // where choosing it told
  bool up_to_date = false;     // its output is as new as it, and stays
  std::exception_ptr failure;  // raised while preparing or converting it
  ConvertedFile converted;
  bool flushed = false;  // its output's data is on disk
  bool placed = false;   // its output took its name
  bool done = false;     // converted, or failed
};

// Feeds the input file to the converter through `buffer` and returns
// whether it is accepted (see file_conversion.cpp).
bool ReadThrough(const RunContext& run, const FileJob& job, FileConverter& converter, char* buffer);
// Converts the job's input into a new output file, not in place yet.
ConvertedFile ConvertToOutput(const RunContext& run, const FileJob& job, const ConversionOfFile& how,
                              ConversionWorkspace& workspace);

inline void Convert(FileJob& job, const RunContext& run, const ConversionOfFile& how, ConversionWorkspace& workspace) {
  if (job.failure) return;
  try {
    // Only an output that is there can be one that may not be replaced.
    job.converted =
        ConvertToOutput(run, job, {how.check_output_first && job.output_exists, how.converted_lines}, workspace);
  } catch (...) {
    job.failure = std::current_exception();  // raised in list order, when the run reaches the file
  }
}

// Whether a converted file of the batch run replaces an output, whose data
// must then be on disk before it takes the old one's place.
inline bool NeedsFlush(const FileJob& job, bool sync) {
  return !job.failure && job.converted.accepted && (job.output_exists || sync);
}

// Whether every output's data reaches the disk before its name, new ones'
// too: with sync, and in update runs, whose next run trusts an output by
// its time alone (a power cut must leave no named output, newer than its
// input, whose data never reached the disk).
inline bool FlushesEveryOutput(const RunOptions& options) { return options.sync || options.update; }

// Brings a converted file's data to disk ahead of its turn; each file
// flushes only its own data, never a whole file system's.
inline void FlushAhead(FileJob& job) {
  try {
    job.converted.output->FlushData(job.output_name);
    job.flushed = true;
  } catch (...) {
    job.failure = std::current_exception();
  }
}

}  // namespace morvane
