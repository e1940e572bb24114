// SPDX-License-Identifier: MIT
#include "background_writer.h"

#include <exception>
#include <utility>

#include "failure.h"

namespace morvane {

// Passes pieces to the writing thread through a single slot, pending_, guarded by mutex_.
// has_pending_ stays true until write_ has returned, so it covers both a piece waiting and one
// being written. Callers and the thread wait on the same condition variable, each for its own
// condition.
BackgroundWriter::BackgroundWriter(std::function<void(std::string_view)> write)
    : write_(std::move(write)), thread_(&BackgroundWriter::Run, this) {}

BackgroundWriter::~BackgroundWriter() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundWriter::WaitForIdle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return !has_pending_; });
  if (failure_) std::rethrow_exception(failure_);
}

void BackgroundWriter::Write(std::string_view bytes) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitForIdle(lock);
    pending_ = bytes;
    has_pending_ = true;
  }
  changed_.notify_all();
}

void BackgroundWriter::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  WaitForIdle(lock);
}

void BackgroundWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return has_pending_ || stopping_; });
    // Tested instead of stopping_, so a piece handed over just before destruction is still
    // written.
    if (!has_pending_) return;
    const std::string_view bytes = pending_;
    lock.unlock();
    std::exception_ptr failure;
    try {
      write_(bytes);
    } catch (...) {
      failure = std::current_exception();  // raised on the converting thread, whatever it is
    }
    lock.lock();
    // The first failure is kept and never cleared, so each later Write or Finish throws it again.
    if (!failure_) failure_ = failure;
    has_pending_ = false;
    changed_.notify_all();
  }
}

}  // namespace morvane
