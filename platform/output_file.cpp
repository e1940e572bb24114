// SPDX-License-Identifier: MIT
// What OutputFile does the same on every platform: the first buffer is
// written at once, and a file of more than one buffer is written from a
// thread of its own from then on, so that its writing overlaps the filling
// of the next buffer.

#include "background_writer.h"
#include "failure.h"
#include "fault_seams.h"
#include "output_file_hooks.h"
#include "folder.h"
#include "output_file.h"

#include <system_error>

namespace morvane {

OutputFile::OutputFile(const Folder& folder, std::string checked_target)
    : folder_(folder), checked_target_(std::move(checked_target)) {}

OutputFile::~OutputFile() { Abandon(); }  // the state then discards the unplaced file

void OutputFile::Abandon() { writer_.reset(); }

void OutputFile::Write(std::string_view bytes) {
  if (!state_) {
    if (!checked_target_.empty()) CheckReplaceable(folder_, checked_target_);
    state_ = CreateOutputState(folder_);
  }
  if (!writer_ && written_ > 0 && !writes_here_) {
    try {
      writer_ = std::make_unique<BackgroundWriter>(BackgroundOutputWrite(*state_, written_));
    } catch (const std::system_error&) {
      writes_here_ = true;  // no thread to be had (a memory limit): this one writes it all
    }
  }
  if (writer_) {
    writer_->Write(bytes);
  } else {
    WriteOutputPiece(*state_, bytes);  // most files fit one buffer: no thread to start
  }
  written_ += bytes.size();
}

void FlushOutputData(OutputFile::State& state, const std::string& target) {
  NamingFailures(target, kFlushStep, [&] {
    g_flush_fault.FailIfInjected(FlushPoint::kFileData, target);
    FlushFileData(state);
  });
}

void OutputFile::FlushData(const std::string& target) {
  Finish();
  FlushOutputData(*state_, target);
}

void OutputFile::Finish() {
  if (!state_) Write({});
  if (writer_) {
    writer_->Finish();
    writer_.reset();
  }
}

}  // namespace morvane
