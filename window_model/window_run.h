// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "conversion_run.h"
#include "displays.h"

namespace morvane {

// How long a window's run pauses after each written file, so that the user
// can follow it.
inline constexpr int kPauseMilliseconds = 1500;

// What a screen reader is told as the window works: one phrase for each
// file as the run gets to it, the listing's result, the run's end.
using TellReaders = std::function<void(const std::string& text)>;

// "Show files": lists the ".aqi" files of the window's folder in the file
// list, shows their count and enables Convert; returns the count's text,
// which screen readers are told. Throws Failure when there are none or the
// directory cannot be read, leaving the file list with its one empty entry.
std::string ShowFiles(const MainDisplays& displays, const Folder& folder);

// "Convert --->", as the window runs it in its folder: works through the
// file list in order, one file at a time, showing each file's converted lines in Memo2
// as they are made, listing the rejected files in Memo3 and the written ones
// in Memo4, and pausing after each written file once it is on disk (false
// from `pause` stops the run there). Unless `options` keeps it going, it
// throws Failure at the first failure, which ends the run: no later file is
// put in place, and nothing unfinished is left on disk. Over the empty entry that a
// listing without files leaves, the run fails as a file not found.
// Each file's outcome is told to `tell` as it is shown (WrittenFileText,
// RejectedFileText). Returns what the labels say once the run has ended,
// which screen readers are told: this run's progress, if it wrote a file,
// then the error summary.
std::string ConvertFiles(const MainDisplays& displays, const Folder& folder, const PauseAfterWrittenFile& pause,
                         const TellReaders& tell = {});

// A screen reader's phrase for a file written, by its output's name, and
// for a file rejected, by its listed name.
std::string WrittenFileText(const std::string& output_name);
std::string RejectedFileText(const std::string& listed_name);

std::string ProgressText(size_t position, size_t total);

}  // namespace morvane
