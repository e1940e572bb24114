// SPDX-License-Identifier: MIT
#pragma once

// What every way of running shares: how far ahead a batch converts,
// clearing what killed runs left, choosing and placing outputs, the report.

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
#include "output_claims.h"
#include "failure.h"
#include "file_converter.h"
#include "folder.h"
#include "output_file.h"
#include "process.h"
#include "file_job.h"

namespace morvane {

// How far the batch run converts ahead of the file it puts in place, and
// how many files it puts in place before it looks for more; each file
// converted ahead holds a descriptor until then.
inline constexpr size_t kFilesAhead = 256;
inline constexpr size_t kFilesPerBatch = 256;
inline constexpr size_t kDescriptorsKeptFree = 64;
// How many replacing outputs are flushed at once.
inline constexpr unsigned kFlushingThreads = 16;

// Room for files converted ahead that a watch keeps at least, beside the
// folders it holds.
inline constexpr size_t kFewestFilesAhead = 16;

inline size_t FilesAhead(size_t descriptors_held) {
  const size_t limit = OpenFileLimit();
  const size_t taken = kDescriptorsKeptFree + descriptors_held;
  const size_t allowed = limit > taken + 2 ? (limit - taken) / 2 : 1;
  return std::min(kFilesAhead, allowed);
}

// Removes what runs that were killed left in the output folder, before
// this one writes there: once for all the runs that share the folder.
inline void RemoveLeftovers(const RunContext& run) {
  SharedOutputFolder* const shared = run.options.shared_output;
  if (shared != nullptr) {
    shared->RemoveLeftovers();
    return;
  }
  const Folder& folder = run.folders.outputs;
  NamingFailures(folder.path(), kReadStep, [&] { RemoveTemporariesLeftBehind(folder); }, StepOf::kFolder);
}

// What every way of running shares: choosing each file's output, putting
// it in place, and telling the report what became of each file.
class RunCore {
 public:
  RunCore(const RunContext& run, const ListedFiles& files, RunReport& report)
      : run_(run),
        report_(report),
        own_(run.options.shared_output == nullptr ? std::make_unique<SharedOutputFolder>(run.folders.outputs) : nullptr),
        output_(own_ ? *own_ : *run.options.shared_output),
        output_names_(output_.names()),
        claims_(output_.claims()) {
    // Every file claims its output: the claims take their room at once.
    const size_t path_bytes =
        &run.folders.inputs == &run.folders.outputs ? 0 : run.folders.inputs.path().size() + 1;
    claims_.Reserve({files.size(), files.size() * path_bytes + files.name_bytes()});
  }

  // Takes `file`, at `position` in the list, and chooses its output. A
  // failure is kept in the job, to be raised when the run reaches it.
  void Prepare(FileJob& job, const ListedFile& file, size_t position) {
    job.position = position;
    job.file = file;
    job.input_path = NamedInput(run_.folders, job.file.disk_name);
    try {
      // Choosing the output reads its folder: a failure there is the
      // folder's.
      job.output_name = NamingFailures(
          run_.folders.outputs.path(), kReadStep,
          [&] {
            return output_names_.Resolve(OutputDiskNameOf(job.file.disk_name), job.output_exists,
                                         run_.options.update ? &job.output_status : nullptr);
          },
          StepOf::kFolder);
      claims_.Claim(job.output_name, job.input_path);
      if (run_.options.update && job.output_exists) job.up_to_date = OutputIsUpToDate(job);
    } catch (const Failure&) {
      job.failure = std::current_exception();
    }
  }

  // Puts a converted job's output in place as its output name; throws the
  // failure, naming the output.
  void Place(FileJob& job, Flush flush) {
    NamingFailures(job.output_name, kWriteStep,
                   [&] { job.converted.output->PlaceAs(job.output_name, flush, !job.output_exists); });
    job.converted.output.reset();
    output_names_.Add(job.output_name);
  }

  // Flushes the output folder, so that the renames so far are on disk;
  // throws the failure, naming the folder.
  void FlushRenames() {
    NamingFailures(run_.folders.outputs.path(), kFlushStep, [&] { FlushDirectory(run_.folders.outputs); },
                   StepOf::kFolder);
  }

  // The same, where a failure is told (or ends the run) instead: false when
  // it failed.
  bool TryPlace(FileJob& job, Flush flush) {
    return Try([&] { Place(job, flush); });
  }
  bool TryFlushRenames() {
    return Try([&] { FlushRenames(); });
  }

  void Rejected(const FileJob& job) { report_.Rejected(job.position, job.file); }
  void UpToDate(const FileJob& job) { report_.UpToDate(job.position, job.file, job.output_name); }
  void Written(const FileJob& job) { report_.Written(job.position, job.file, job.output_name); }

  // Whether the output is a regular file, not the input itself under
  // another name (a hard link, a link to it), and modified no earlier than
  // the input; a failure to look names the file as reading or writing it
  // would. Anything else at the output name is not an output: the run
  // meets it as it would without --update.
  bool OutputIsUpToDate(const FileJob& job) const {
    const std::optional<EntryStatus> input = NamingFailures(
        job.input_path, kReadStep, [&] { return StatusOf(run_.folders.inputs, job.file.disk_name); });
    // The output's status from choosing it, where that lookup gave it: one
    // call to the system less for each file of a rerun.
    const std::optional<EntryStatus> output =
        job.output_status ? job.output_status : NamingFailures(job.output_name, kReadStep, [&] {
          return StatusOf(run_.folders.outputs, job.output_name);
        });
    return input && output && output->regular && !output->SameFileAs(*input) &&
           output->modified.NotBefore(input->modified) && !Doubtful(*output);
  }

  // Whether a power cut may have left the output incomplete: it was
  // modified while a run left outputs' data to the system.
  bool Doubtful(const EntryStatus& output) const {
    return std::any_of(run_.options.doubtful.begin(), run_.options.doubtful.end(),
                       [&](const DoubtfulSpan& span) { return span.Holds(output.modified); });
  }

  // Ends the run with the failure, or tells the report and goes on.
  void Fail(const std::exception_ptr& failure) {
    const std::exception_ptr told = AsOutputFolderRemoved(failure);
    if (!run_.options.keep_going) std::rethrow_exception(told);
    try {
      std::rethrow_exception(told);
    } catch (const Failure& file_failure) {
      report_.Failed(file_failure);
    }
  }

 private:
  // An output's failure (its writing, its flush, its placing) in an output
  // folder that was removed is that folder's: every output fails for this
  // one reason, which the system gives in words of its own for each (file
  // not found, access denied). Any other failure stays as it is.
  std::exception_ptr AsOutputFolderRemoved(const std::exception_ptr& failure) const {
    try {
      std::rethrow_exception(failure);
    } catch (const Failure& raised) {
      const bool outputs = !raised.about_folder() && (raised.step() == kWriteStep || raised.step() == kFlushStep);
      if (!outputs || !FolderWasRemoved(run_.folders.outputs)) return failure;
    }
    Failure removed{std::string(kFolderRemovedMessage)};
    removed.AddFolderContext(run_.folders.outputs.path(), kWriteStep);
    return std::make_exception_ptr(removed);
  }

  template <class Step>
  bool Try(Step step) {
    try {
      step();
    } catch (const Failure&) {
      Fail(std::current_exception());
      return false;
    }
    return true;
  }

  const RunContext run_;
  RunReport& report_;
  const std::unique_ptr<SharedOutputFolder> own_;  // where the run shares nothing
  SharedOutputFolder& output_;
  OutputNames& output_names_;
  OutputClaims& claims_;
};


// The loop of the runs that take one file at a time, in list order: each
// file's output is chosen, then, unless it is up to date, `take_turn`
// converts (or judges) the file, keeping any failure in the job; what
// became of it is told before the next file's turn. After each file told
// as written, false from `after_written` stops the run there.
template <class TakeTurn>
inline void EachFileInTurn(const ListedFiles& files, RunCore& core, TakeTurn take_turn,
                    const PauseAfterWrittenFile& after_written) {
  for (size_t position = 0; position < files.size(); ++position) {
    ThrowIfEndRequested();
    FileJob job;
    core.Prepare(job, files[position], position);
    if (!job.failure && job.up_to_date) {
      core.UpToDate(job);
      continue;
    }
    if (!job.failure) {
      try {
        take_turn(job);
      } catch (...) {
        job.failure = std::current_exception();
      }
    }
    if (job.failure) {
      core.Fail(job.failure);
    } else if (!job.converted.accepted) {
      core.Rejected(job);
    } else {
      core.Written(job);
      if (!after_written()) return;
    }
  }
}

}  // namespace morvane
