// SPDX-License-Identifier: MIT
#include "progress_line.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "failure.h"

namespace morvane {

namespace {

// How often the line is redrawn, and how long a run goes before it shows.
constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
constexpr auto kQuietStart = std::chrono::seconds(1);
constexpr double kMeasuredRateAfter = 0.25;  // seconds

// Bytes in decimal units, as file managers and rsync show them.
std::string SizeText(double bytes) {
  static constexpr const char* kUnits[] = {"B", "kB", "MB", "GB", "TB"};
  size_t unit = 0;
  while (bytes >= 1000 && unit + 1 < std::size(kUnits)) {
    bytes /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

}  // namespace

std::string ProgressLineText(size_t files_done, size_t files_total, uint64_t bytes, double seconds) {
  std::string text = std::to_string(files_done) + "/" + std::to_string(files_total) + " files, " +
                     SizeText(static_cast<double>(bytes));
  // A rate over less time than between two redraws says little.
  if (seconds >= kMeasuredRateAfter) text += ", " + SizeText(static_cast<double>(bytes) / seconds) + "/s";
  return text;
}

ProgressLine::ProgressLine(Shown shown)
    : shown_(shown), at_row_start_(CanBlankBelowCursor(Stream::kError)), drawing_([this] { DrawEvery(); }) {}

ProgressLine::~ProgressLine() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    running_ = false;
    Erase();
  }
  wake_.notify_all();
  if (drawing_.joinable()) drawing_.join();
}

void ProgressLine::StartRun(size_t files_total) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    bytes_read_ = 0;
    files_done_ = 0;
    files_total_ = files_total;
    run_start_ = std::chrono::steady_clock::now();
    running_ = true;
    if (shown_ == Shown::kAtOnce) Draw();
  }
  wake_.notify_all();  // the drawing thread sleeps between runs
}

void ProgressLine::EndRun() {
  const std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
  Erase();
}

void ProgressLine::WriteLine(Stream stream, std::string_view line) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Erase();
  WriteOutput(stream, line);
}

void ProgressLine::Draw() {
  if (failed_) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - run_start_).count();
  std::string text = ProgressLineText(files_done_.load(std::memory_order_relaxed), files_total_,
                                      bytes_read_.load(std::memory_order_relaxed), seconds);
  // Never as wide as the terminal, which would wrap it onto a new row: cut
  // to the width it has now, as it may have been resized.
  const size_t room = Room();
  if (text.size() > room) text.resize(room);
  if (at_row_start_) {
    Write(text, true);
    drawn_width_ = text.size();
    return;
  }
  // Back to the line's start, the new text over the old, blanks over what
  // is left of a longer one: no terminal escape, so a Windows console shows
  // it as a terminal does.
  const size_t covered = std::min(drawn_width_, room);
  std::string drawn = "\r" + text;
  if (text.size() < covered) drawn += std::string(covered - text.size(), ' ') + "\r" + text;
  Write(drawn, false);
  drawn_width_ = std::max(covered, text.size());
}

size_t ProgressLine::Room() {
  const size_t columns = TerminalColumns(Stream::kError).value_or(kColumnsUnknown);
  return columns > 1 ? columns - 1 : 1;
}

void ProgressLine::Erase() {
  if (drawn_width_ == 0 || failed_) return;
  if (at_row_start_) {
    Write({}, true);
    drawn_width_ = 0;
    return;
  }
  // What the terminal still shows of the line, however it was resized.
  std::string blanks(std::min(drawn_width_, Room()) + 2, ' ');  // between two returns to the line's start
  blanks.front() = '\r';
  blanks.back() = '\r';
  Write(blanks, false);
  drawn_width_ = 0;
}

void ProgressLine::Write(std::string_view text, bool at_row_start) {
  try {
    if (at_row_start) {
      ShowAtRowStart(Stream::kError, text);
    } else {
      WriteOutput(Stream::kError, text);
    }
  } catch (const Failure&) {
    // Standard error cannot be written: nothing is left to show the line
    // on, and the report on standard output goes on without it.
    failed_ = true;
  }
}

void ProgressLine::DrawEvery() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // Between runs (a watch waiting for files) the thread sleeps until the
    // next one: no wake-up while the tool is idle.
    if (!running_) {
      wake_.wait(lock, [this] { return running_ || stopping_; });
      continue;
    }
    wake_.wait_for(lock, kRedrawInterval);
    if (!running_ || stopping_) continue;
    if (shown_ == Shown::kAtOnce || std::chrono::steady_clock::now() - run_start_ >= kQuietStart) Draw();
  }
}

}  // namespace morvane
