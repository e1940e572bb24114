// SPDX-License-Identifier: MIT
// Reading one input through the converter into a new output.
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

#include "file_job.h"

namespace morvane {

// Feeds the input file to the converter through fixed-size buffers and
// returns whether the file is accepted. The file is read up to the size it
// had when it was opened, and no further: lines a program appends
// meanwhile wait for the next run, so that every run ends. A file that ends
// before that size was cut short while it was read: its output would end
// in a cut record. A failure names the input ("cannot read") unless the
// converter's sink named itself.
bool ReadThrough(const RunContext& run, const FileJob& job, FileConverter& converter, char* buffer) {
  std::atomic<uint64_t>* const bytes_read = run.options.bytes_read;
  return NamingFailures(job.input_path, kReadStep, [&] {
    InputFile input = InputFile::Open(run.folders.inputs, job.file.disk_name);
    // A writer that came between a watch's look for writers and this open
    // is waited for by the watch; one that comes while it is read waits.
    const InputFile::Hold hold =
        run.options.whole_versions_only ? input.HoldAgainstWriters() : InputFile::Hold::kNotHeld;
    if (hold == InputFile::Hold::kHasWriter) throw Failure(std::string(kInputBeingWrittenMessage));
    for (uint64_t left = input.size(); left > 0;) {
      ThrowIfEndRequested();  // a big file does not hold up the end
      const size_t got = input.Read(buffer, static_cast<size_t>(std::min<uint64_t>(left, kInputBufferSize)));
      if (got == 0) throw Failure(std::string(kInputShortenedMessage));
      left -= got;
      if (bytes_read != nullptr) bytes_read->fetch_add(got, std::memory_order_relaxed);
      if (!converter.Feed(std::string_view(buffer, got))) break;
    }
    // Without the hold, a writer may have mixed two versions meanwhile.
    if (run.options.whole_versions_only && hold != InputFile::Hold::kHeld && input.ChangedSinceOpened()) {
      throw Failure(std::string(kInputChangedMessage));
    }
    const bool accepted = converter.Finish();
    input.Close();
    return accepted;
  });
}

// Converts the job's input, streaming through fixed-size buffers, into a
// new output file meant to replace its output name, not in place yet. A
// rejected file gives no output. A failure names the input file ("cannot
// read") or the output file ("cannot write").
ConvertedFile ConvertToOutput(const RunContext& run, const FileJob& job, const ConversionOfFile& how,
                              ConversionWorkspace& workspace) {
  auto output =
      std::make_unique<OutputFile>(run.folders.outputs, how.check_output_first ? job.output_name : std::string());
  TeeSink sink(*output, job.output_name, how.converted_lines);
  FileConverter converter(StemOf(job.file.listed_name()), sink, workspace.output);
  // On a failure, the output stops using the converter's buffers before
  // they go.
  struct AbandonOnFailure {
    OutputFile& output;
    ~AbandonOnFailure() { output.Abandon(); }
  } abandon_on_failure{*output};
  ConvertedFile result;
  result.accepted = ReadThrough(run, job, converter, workspace.input.get());
  if (!result.accepted) return result;
  NamingFailures(job.output_name, kWriteStep, [&] { output->Finish(); });
  result.output = std::move(output);
  return result;
}

}  // namespace morvane
