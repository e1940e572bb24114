#pragma once

#include <functional>
#include <string>

#include "byte_sink.h"
#include "displays.h"
#include "file_list.h"

namespace morvane {

inline constexpr std::string_view kNoErrorsText = "No errors found";

// Size of the fixed buffer each input file is read through.
inline constexpr size_t kInputBufferSize = size_t{1} << 20;

// Converts the input file `input_name` with the given stem into the output
// file `output_name`, streaming through fixed-size buffers. The converted
// bytes also go to `converted_lines` when it is given. A rejected file leaves
// the output untouched; so does any failure. Returns whether it was accepted.
bool ConvertFile(const std::string& input_name, std::string_view stem, const std::string& output_name,
                 ByteSink* converted_lines);

// "Show files": lists the ".aqi" files of the current directory in the file
// list, shows their count and enables Convert. Throws Failure when there are
// none, leaving the single empty entry in the list.
void ShowFiles(const MainDisplays& displays);

// Called after each written file; returns false to stop the run there.
using PauseAfterWrittenFile = std::function<bool()>;

// "Convert --->": works through the file list in order, converting each
// accepted file and listing the rejected ones. Throws Failure at the first
// failure, which ends the run.
void ConvertFiles(const MainDisplays& displays, const PauseAfterWrittenFile& pause);

std::string ErrorSummaryText(size_t error_count);
std::string ProgressText(size_t position, size_t total);

}  // namespace morvane
