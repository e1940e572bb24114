// SPDX-License-Identifier: MIT
#pragma once

// The pool that converts a batch run's files ahead of the one it puts in
// place, and flushes the outputs that replace others.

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

// Converts files on threads of its own while the run puts earlier outputs
// in place, and flushes those that replace outputs on threads of their
// own: a flush waits for the disk, not the processor, so several go on at
// once beside the conversions.
class AheadConverter {
 public:
  // Starts, with the first file it is given, as many of the threads as the
  // system gives (a memory limit may give none): the calling thread
  // converts what no thread does, and the outputs that no thread flushes
  // ahead are flushed as they are put in place. A run that converts
  // nothing (a rerun over outputs up to date) starts none.
  // With the run's sync option every output is flushed ahead, not only
  // those that replace one.
  struct Threads {
    unsigned converting;
    unsigned flushing;
  };
  AheadConverter(const RunContext& run, Threads threads) : run_(run), wanted_(threads) {}
  AheadConverter(const AheadConverter&) = delete;
  AheadConverter& operator=(const AheadConverter&) = delete;
  // Files not yet started are dropped; those under way are finished and
  // then discarded with their jobs.
  ~AheadConverter() { Stop(); }

  void Submit(FileJob& job) {
    if (!started_) StartThreads();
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

  // Called before the first file is queued, by the run's own thread.
  void StartThreads() {
    started_ = true;
    converting_ = Start(wanted_.converting, [this] {
      auto workspace = std::make_unique<ConversionWorkspace>();
      return [this, workspace = std::move(workspace)] { Convert(*workspace); };
    });
    flushing_ = Start(wanted_.flushing, [this] { return [this] { Flush(); }; });
    if (converting_ == 0) own_workspace_ = std::make_unique<ConversionWorkspace>();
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
  const Threads wanted_;
  bool started_ = false;  // the threads were started (with the first file)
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

}  // namespace morvane
