// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

namespace morvane {

// Writes a file from a thread of its own, one piece at a time, so that the
// system's copying of one buffer overlaps the filling of the next. A failure
// of a write (an IoError with its system code, or any other exception) is
// raised as it was thrown by the next Write or by Finish.
class BackgroundWriter {
 public:
  // `write` writes one piece in full or throws IoError. Throws
  // std::system_error where no thread can be started.
  explicit BackgroundWriter(std::function<void(std::string_view)> write);
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;
  // Waits for the write under way and ends the thread; a failure is dropped
  // here, where the file is being given up anyway.
  ~BackgroundWriter();

  // Waits for the previous piece, then hands over this one; the bytes must
  // stay untouched until the next Write or Finish returns.
  void Write(std::string_view bytes);
  // Waits until everything handed over is written.
  void Finish();

 private:
  void Run();
  void WaitForIdle(std::unique_lock<std::mutex>& lock);

  const std::function<void(std::string_view)> write_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string_view pending_;
  bool has_pending_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;  // the first failure of a write, for the converting thread
  std::thread thread_;  // last: it starts once the rest is in place
};

}  // namespace morvane
