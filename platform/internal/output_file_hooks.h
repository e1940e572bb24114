// SPDX-License-Identifier: MIT
#pragma once

// The platform layer's side of OutputFile, for its own implementations only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "folder.h"
#include "output_file.h"

namespace morvane {

// The file made in `folder`, which outlives it.
std::unique_ptr<OutputFile::State, OutputFile::StateDeleter> CreateOutputState(const Folder& folder);
void WriteOutputPiece(OutputFile::State& state, std::string_view bytes);
// What a background writer does with each piece (the piece written, and
// where the system can, its write-back started).
std::function<void(std::string_view)> BackgroundOutputWrite(OutputFile::State& state, uint64_t written_before);
// Each platform's: brings the file's data to disk. Throws IoError.
void FlushFileData(OutputFile::State& state);

// Shared: flushes a new output's data, as a fault test may make fail; a
// failure names the output and the step.
void FlushOutputData(OutputFile::State& state, const std::string& target);

}  // namespace morvane
