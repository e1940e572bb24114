// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "console.h"

namespace morvane {

// The progress line's text: files done of all, the input bytes read and
// their rate since the run began ("12/40 files, 35.2 MB, 48.7 MB/s"), the
// rate once a quarter of a second has passed.
std::string ProgressLineText(size_t files_done, size_t files_total, uint64_t bytes, double seconds);

// One line on standard error that shows how far each directory's run has
// got, redrawn a few times a second by a thread of its own. It shows once a
// run has lasted about a second (from its start when forced), so that
// short runs print nothing more, and it is erased before any other line is
// written and when the run ends: a report or a message is never mixed with
// it.
class ProgressLine {
 public:
  // When a run's line first shows: once the run has lasted a second, or at
  // its start (--progress).
  enum class Shown { kAfterASecond, kAtOnce };

  explicit ProgressLine(Shown shown);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine();

  // A directory's run begins, over `files_total` files.
  void StartRun(size_t files_total);
  // What the run counts its input bytes into, read by the drawing thread.
  std::atomic<uint64_t>* bytes_read() { return &bytes_read_; }
  void FileDone() { files_done_.fetch_add(1, std::memory_order_relaxed); }
  // The run ended: the line is erased and stays so until the next run.
  void EndRun();

  // Writes a whole line of the report or a message, with the progress line
  // out of its way; throws IoError as WriteOutput does.
  void WriteLine(Stream stream, std::string_view line);

 private:
  // Under the lock.
  void Draw();
  void Erase();
  // How wide the line may be: one column less than the terminal has now
  // (80 where it does not say), so that it never wraps.
  static size_t Room();
  static constexpr size_t kColumnsUnknown = 80;
  // Writes `text`, or shows it at the row's start (ShowAtRowStart); gives
  // the line up when standard error fails.
  void Write(std::string_view text, bool at_row_start);
  void DrawEvery();

  const Shown shown_;
  // The line is shown with the cursor left at its start and everything
  // below blanked, so that no row of it is left when a narrowed terminal
  // rewraps it; elsewhere it is drawn over with blanks.
  const bool at_row_start_;
  std::atomic<uint64_t> bytes_read_{0};
  std::atomic<size_t> files_done_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = false;   // between StartRun and EndRun
  bool stopping_ = false;  // the drawing thread ends
  bool failed_ = false;    // standard error cannot be written: the line is no more
  size_t files_total_ = 0;
  size_t drawn_width_ = 0;  // of the line on the terminal, 0 when none is
  std::chrono::steady_clock::time_point run_start_;
  std::thread drawing_;  // last: started once the rest is set
};

}  // namespace morvane
