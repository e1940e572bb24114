// SPDX-License-Identifier: MIT
#include "conversion_run.h"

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

#include "failure.h"
#include "file_converter.h"
#include "folder.h"
#include "output_file.h"
#include "process.h"

namespace morvane {

namespace {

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
std::string NamedInput(const RunFolders& folders, const std::string& disk_name) {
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

ConvertedFile ConvertToOutput(const RunContext& run, const FileJob& job, const ConversionOfFile& how,
                              ConversionWorkspace& workspace);

void Convert(FileJob& job, const RunContext& run, const ConversionOfFile& how, ConversionWorkspace& workspace) {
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
bool NeedsFlush(const FileJob& job, bool sync) {
  return !job.failure && job.converted.accepted && (job.output_exists || sync);
}

// Whether every output's data reaches the disk before its name, new ones'
// too: with sync, and in update runs, whose next run trusts an output by
// its time alone (a power cut must leave no named output, newer than its
// input, whose data never reached the disk).
bool FlushesEveryOutput(const RunOptions& options) { return options.sync || options.update; }

// Brings a converted file's data to disk ahead of its turn; each file
// flushes only its own data, never a whole file system's.
void FlushAhead(FileJob& job) {
  try {
    job.converted.output->FlushData(job.output_name);
    job.flushed = true;
  } catch (...) {
    job.failure = std::current_exception();
  }
}

// Converts files on threads of its own while the run puts earlier outputs
// in place, and flushes those that replace outputs on threads of their
// own: a flush waits for the disk, not the processor, so several go on at
// once beside the conversions.
class AheadConverter {
 public:
  // Starts as many of the threads as the system gives (a memory limit may
  // give none): the calling thread converts what no thread does, and the
  // outputs that no thread flushes ahead are flushed as they are put in
  // place.
  // With the run's sync option every output is flushed ahead, not only
  // those that replace one.
  struct Threads {
    unsigned converting;
    unsigned flushing;
  };
  AheadConverter(const RunContext& run, Threads threads) : run_(run) {
    converting_ = Start(threads.converting, [this] {
      auto workspace = std::make_unique<ConversionWorkspace>();
      return [this, workspace = std::move(workspace)] { Convert(*workspace); };
    });
    flushing_ = Start(threads.flushing, [this] { return [this] { Flush(); }; });
    if (converting_ == 0) own_workspace_ = std::make_unique<ConversionWorkspace>();
  }
  AheadConverter(const AheadConverter&) = delete;
  AheadConverter& operator=(const AheadConverter&) = delete;
  // Files not yet started are dropped; those under way are finished and
  // then discarded with their jobs.
  ~AheadConverter() { Stop(); }

  void Submit(FileJob& job) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      to_convert_.push_back(&job);
    }
    convert_.notify_one();
  }

  void WaitFor(const FileJob& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (converting_ == 0) {
      // Jobs are waited for in the order they came: the one wanted is
      // reached by converting them in turn here.
      while (!job.done && !to_convert_.empty()) {
        FileJob& next = *to_convert_.front();
        to_convert_.pop_front();
        lock.unlock();
        ConvertOne(next, *own_workspace_);
        lock.lock();
        HandOnConverted(next);
      }
    }
    done_.wait(lock, [&] { return job.done; });
  }

 private:
  // One thread's turn at the queue it serves: takes the next job, works on
  // it unlocked, then hands it on.
  template <class Work, class HandOn>
  void Serve(std::deque<FileJob*>& queue, std::condition_variable& ready, Work work, HandOn hand_on) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready.wait(lock, [&] { return stopping_ || !queue.empty(); });
      if (stopping_) return;
      FileJob& job = *queue.front();
      queue.pop_front();
      lock.unlock();
      work(job);
      lock.lock();
      hand_on(job);
    }
  }

  // Starts up to `count` threads, each running what `make_work` gives. A
  // thread starts only while there is room for its stack and one more
  // workspace beside what it takes: that room is the run's own, for its
  // files' names and outputs, so that a memory limit gives fewer threads
  // and never a run that fails halfway.
  template <class MakeWork>
  unsigned Start(unsigned count, MakeWork make_work) {
    unsigned started = 0;
    try {
      for (; started < count; ++started) {
        auto work = make_work();
        if (!HasRoomForMemory(kSmallThreadStackSize + ConversionWorkspace::kSize)) break;
        threads_.emplace_back(std::move(work));
      }
    } catch (const std::system_error&) {
      // No more threads to be had: the run goes on with those it has.
    } catch (const std::bad_alloc&) {
      // No memory for one more thread's workspace or state: the same.
    }
    return started;
  }

  // Checked when put in place.
  void ConvertOne(FileJob& job, ConversionWorkspace& workspace) const { morvane::Convert(job, run_, {}, workspace); }

  // Under the lock.
  void HandOnConverted(FileJob& job) {
    if (flushing_ > 0 && NeedsFlush(job, FlushesEveryOutput(run_.options))) {
      to_flush_.push_back(&job);
      flush_.notify_one();
    } else {
      Done(job);
    }
  }

  void Convert(ConversionWorkspace& workspace) {
    Serve(
        to_convert_, convert_, [&](FileJob& job) { ConvertOne(job, workspace); },
        [this](FileJob& job) { HandOnConverted(job); });
  }

  void Flush() {
    Serve(to_flush_, flush_, FlushAhead, [this](FileJob& job) { Done(job); });
  }

  // Under the lock.
  void Done(FileJob& job) {
    job.done = true;
    done_.notify_all();
  }

  void Stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      to_convert_.clear();
      to_flush_.clear();
    }
    convert_.notify_all();
    flush_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  const RunContext run_;
  std::mutex mutex_;
  std::condition_variable convert_;
  std::condition_variable flush_;
  std::condition_variable done_;
  std::deque<FileJob*> to_convert_;
  std::deque<FileJob*> to_flush_;
  bool stopping_ = false;
  unsigned converting_ = 0;  // threads started of each kind
  unsigned flushing_ = 0;
  std::unique_ptr<ConversionWorkspace> own_workspace_;  // the calling thread's, where no converting thread started
  std::vector<std::thread> threads_;
};


// How far the batch run converts ahead of the file it puts in place, and
// how many files it puts in place before it looks for more; each file
// converted ahead holds a descriptor until then.
constexpr size_t kFilesAhead = 256;
constexpr size_t kFilesPerBatch = 256;
constexpr size_t kDescriptorsKeptFree = 64;
// How many replacing outputs are flushed at once.
constexpr unsigned kFlushingThreads = 16;

// Room for files converted ahead that a watch keeps at least, beside the
// folders it holds.
constexpr size_t kFewestFilesAhead = 16;

size_t FilesAhead(size_t descriptors_held) {
  const size_t limit = OpenFileLimit();
  const size_t taken = kDescriptorsKeptFree + descriptors_held;
  const size_t allowed = limit > taken + 2 ? (limit - taken) / 2 : 1;
  return std::min(kFilesAhead, allowed);
}

// Removes what runs that were killed left in the output folder, before
// this one writes there: once for all the runs that share the folder.
void RemoveLeftovers(const RunContext& run) {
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
           output->modified.NotBefore(input->modified);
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
void EachFileInTurn(const ListedFiles& files, RunCore& core, TakeTurn take_turn,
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
                                                    : Flush::kIfReplacing;
        if (!core_.TryPlace(job, flush)) continue;
        job.placed = true;
        renamed_ = true;
      }
      waiting_.push_back(&job);
      if (!sync_) TellWaiting();
    }
    TellWaiting();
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

// Takes converted bytes and keeps none: a dry run only judges each file.
class DroppingSink : public ByteSink {
 public:
  void Write(std::string_view) override {}
};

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

}  // namespace

void SharedOutputFolder::RemoveLeftovers() {
  if (std::exchange(swept_, true)) return;
  NamingFailures(
      folder_.path(), kReadStep,
      [&] {
        if (listed_whole_) {
          RemoveTemporariesLeftBehind(folder_, listed_leftovers_);
          listed_leftovers_ = {};
        } else {
          RemoveTemporariesLeftBehind(folder_);
        }
      },
      StepOf::kFolder);
}

void SharedOutputFolder::Listed(std::string_view entry) {
  names_.Listed(entry);
  if (MayBeTemporaryLeftBehind(entry)) listed_leftovers_.emplace_back(entry);
}

void SharedOutputFolder::ListingEnded() {
  names_.ListingEnded();
  listed_whole_ = true;
}

std::string ErrorSummaryText(size_t error_count) { return "Errors in " + std::to_string(error_count) + " files"; }

void OutputClaims::Claim(const std::string& output_name, const std::string& input) {
  const std::string identity = EntryIdentity(output_name);
  const uint64_t hash = std::hash<std::string>{}(identity);
  std::optional<std::string_view> earlier;
  claims_.ForEachUnder(hash, [&](size_t index) {
    const std::string_view claim = claims_[index];
    if (claim.size() > identity.size() && claim[identity.size()] == '\0' && claim.starts_with(identity)) {
      earlier = claim.substr(identity.size() + 1);
    }
    return !earlier;
  });
  // The same input again (a watch's later run over a rewritten file) keeps
  // its claim.
  if (earlier && *earlier == input) return;
  if (earlier) {
    throw Failure("The files \"" + std::string(*earlier) + "\" and \"" + input + "\" would both be converted to \"" +
                  output_name + "\"");
  }
  std::string claim = identity;
  claim.push_back('\0');
  claim.append(input);
  claims_.Add(claim, hash);
}

void ConvertFilesInTurn(const ListedFiles& files, const RunFolders& folders, ByteSink* converted_lines,
                        const PauseAfterWrittenFile& after_written, RunReport& report, const RunOptions& options) {
  const RunContext run{folders, options};
  RemoveLeftovers(run);
  RunCore core(run, files, report);
  ConversionWorkspace workspace;
  // Each file is put in place and flushed, under its name, before it is
  // told.
  EachFileInTurn(
      files, core,
      [&](FileJob& job) {
        Convert(job, run, {true, converted_lines}, workspace);
        if (job.failure || !job.converted.accepted) return;
        core.Place(job, Flush::kAlways);
        core.FlushRenames();
      },
      after_written);
}

void CheckFiles(const ListedFiles& files, const RunFolders& folders, RunReport& report,
                const RunOptions& options) {
  const RunContext run{folders, options};
  RunCore core(run, files, report);
  ConversionWorkspace workspace;
  EachFileInTurn(
      files, core,
      [&](FileJob& job) {
        DroppingSink dropped;
        FileConverter converter(StemOf(job.file.listed_name()), dropped, workspace.output);
        job.converted.accepted = ReadThrough(run, job, converter, workspace.input.get());
        // What the run would refuse to replace (read-only, a folder,
        // another file's short name, which no listing shows) is refused
        // here too.
        if (job.converted.accepted && folders.outputs.made() &&
            (job.output_exists || MayBeAnotherEntrysShortName(job.output_name))) {
          NamingFailures(job.output_name, kWriteStep, [&] { CheckReplaceable(folders.outputs, job.output_name); });
        }
      },
      [] { return true; });
}

bool LeavesRoomForARun(size_t descriptors_held) { return FilesAhead(descriptors_held) >= kFewestFilesAhead; }

void ConvertFilesAhead(const ListedFiles& files, const RunFolders& folders, unsigned threads,
                       RunReport& report, const RunOptions& options) {
  BatchRun(files, RunContext{folders, options}, threads, report).Run();
}

}  // namespace morvane
