// SPDX-License-Identifier: MIT
// The batch run: files converted ahead on threads, put in place in list
// order.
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

#include "ahead_converter.h"
#include "run_core.h"

namespace morvane {

namespace {

// No more threads than files: a watch's run of one arrival starts two
// threads, not one for each processor and each flush.
struct RunSize {
  size_t files = 0;
  unsigned processors = 1;  // the converting threads asked for
};
AheadConverter::Threads ThreadsFor(const RunSize& run) {
  const auto at_most = static_cast<unsigned>(std::min<size_t>(std::max<size_t>(run.files, 1), UINT_MAX));
  return {std::min(std::max(1u, run.processors), at_most), std::min(kFlushingThreads, at_most)};
}

// The batch run: files are converted ahead on threads of their own while
// earlier outputs are put in place, in list order, in batches; the
// directory is flushed once, at the end.
class BatchRun {
 public:
  BatchRun(const ListedFiles& files, const RunContext& run, unsigned threads, RunReport& report)
      : files_(files),
        run_(run),
        sync_(run.options.sync),
        flushes_every_output_(FlushesEveryOutput(run.options)),
        core_(run, files, report),
        ahead_(run, ThreadsFor({files.size(), threads})) {}

  void Run() {
    RemoveLeftovers(run_);
    const size_t total = files_.size();
    const size_t files_ahead = FilesAhead(run_.options.descriptors_held);
    const size_t batch_limit = std::min(kFilesPerBatch, files_ahead);
    size_t prepared = 0;
    size_t committed = 0;
    size_t batched = 0;  // jobs at the front of the window that wait to be put in place
    while (committed < total) {
      ThrowIfEndRequested();
      while (prepared < total && prepared <= committed + batched + files_ahead) {
        FileJob& job = window_.emplace_back();
        core_.Prepare(job, files_[prepared], prepared);
        ++prepared;
        if (!job.failure && !job.up_to_date) {
          ahead_.Submit(job);
        } else {
          job.done = true;
        }
      }
      FileJob& job = window_[batched++];
      ahead_.WaitFor(job);  // its thread sets job.done under the converter's lock
      if (job.failure || batched == batch_limit || committed + batched == total) {
        Commit(batched);
        window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(batched));
        committed += batched;
        batched = 0;
      }
    }
    if (renamed_) core_.TryFlushRenames();
  }

 private:
  // Puts the first `count` jobs of the window in place, in list order. An
  // existing output is only ever replaced by data that is on disk: a file
  // that replaced one when it was chosen was flushed ahead, and one whose
  // output appeared since is flushed as it is put in place. The renames are
  // flushed once, at the end of the run; with sync, at the end of each
  // batch, before its files are told (in list order).
  void Commit(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      FileJob& job = window_[i];
      if (job.failure) {
        TellWaiting();
        core_.Fail(job.failure);
        continue;
      }
      if (job.converted.accepted && !job.up_to_date) {
        const Flush flush = job.flushed                ? Flush::kAlreadyDone
                            : flushes_every_output_ ? Flush::kAlways
                            : job.output_exists || UnflushedNameRecorded() ? Flush::kIfReplacing
                                                    : Flush::kAlways;
        if (!core_.TryPlace(job, flush)) continue;
        job.placed = true;
        renamed_ = true;
      }
      waiting_.push_back(&job);
      if (!sync_) TellWaiting();
    }
    TellWaiting();
  }

  // Whether a new output may take its name before its data is on disk: a
  // record of it is kept for later update runs, where the run has one.
  bool UnflushedNameRecorded() {
    UnflushedNaming* const naming = run_.options.unflushed_naming;
    return naming == nullptr || naming->RecordedBeforeNaming();
  }

  // Tells what became of the jobs that wait; with sync, once their names
  // are on disk (a failed flush is told instead of the files it covers).
  void TellWaiting() {
    if (waiting_.empty()) return;
    const bool names_on_disk = !sync_ || !renamed_ || core_.TryFlushRenames();
    if (sync_) renamed_ = false;
    for (const FileJob* job : std::exchange(waiting_, {})) {
      if (job->up_to_date) {
        core_.UpToDate(*job);
      } else if (!job->converted.accepted) {
        core_.Rejected(*job);
      } else if (job->placed && names_on_disk) {
        core_.Written(*job);
      }
    }
  }

  const ListedFiles& files_;
  const RunContext run_;
  const bool sync_;
  const bool flushes_every_output_;
  std::vector<const FileJob*> waiting_;  // placed or judged, not told yet
  RunCore core_;
  bool renamed_ = false;  // files renamed that are not flushed in the directory yet
  std::deque<FileJob> window_;  // prepared and not yet put in place, in list order
  AheadConverter ahead_;  // last: its threads end before the jobs go
};

}  // namespace

bool LeavesRoomForARun(size_t descriptors_held) { return FilesAhead(descriptors_held) >= kFewestFilesAhead; }

void ConvertFilesAhead(const ListedFiles& files, const RunFolders& folders, unsigned threads,
                       RunReport& report, const RunOptions& options) {
  BatchRun(files, RunContext{folders, options}, threads, report).Run();
}

}  // namespace morvane
