// SPDX-License-Identifier: MIT
#pragma once

// The output file, all or nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "byte_sink.h"
#include "folder.h"

namespace morvane {

class BackgroundWriter;

// How an output's data is brought to disk before it takes its name.
enum class Flush {
  kAlways,       // flushed on its own, whether it replaces a file or not
  kIfReplacing,  // flushed on its own where it replaces a file: an existing
                 // output is only ever replaced by data that is on disk
  kAlreadyDone,  // the caller flushed the file's data (FlushData)
};

// A new output file in a folder that takes the place of its
// target only once it is complete, all or nothing. Until then it has no name
// where the system allows (an unnamed file, which the system discards by
// itself however the process ends), else a hidden temporary name that is
// removed if the process is interrupted. Destroyed without PlaceAs, it is
// discarded and the target stays exactly as it was. Others may read the
// file meanwhile.
class OutputFile : public ByteSink {
 public:
  // `checked_target`, when given, is checked to be replaceable (see
  // CheckReplaceable) before the first byte is written.
  explicit OutputFile(const Folder& folder, std::string checked_target = {});
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() override;

  void Write(std::string_view bytes) override;
  // Waits until every byte is written; the converter's buffers may go then.
  void Finish();
  // Brings the finished file's data to disk, so that PlaceAs need not
  // (Flush::kAlreadyDone); a failure names `target`, the output it is for.
  void FlushData(const std::string& target);
  // Gives the file up: waits for any write under way to end.
  void Abandon();
  // Puts the finished file in place as `target`: it takes the permission
  // bits (attributes on Windows) and, where the process may, the owner of the
  // regular file it replaces. Throws IoError; the target then stays as it
  // was. `target_seen_missing`: the caller found no entry of that name; the
  // file then takes it in one step unless one has appeared since.
  void PlaceAs(const std::string& target, Flush flush, bool target_seen_missing = false);

  // The system's side of the file, kept by the platform layer: it makes the
  // file, writes pieces of it, and discards it when it goes unplaced.
  struct State;
  struct StateDeleter {
    void operator()(State* state) const;
  };

 private:
  const Folder& folder_;
  std::string checked_target_;
  std::unique_ptr<State, StateDeleter> state_;
  uint64_t written_ = 0;
  bool writes_here_ = false;  // no writing thread could be started
  std::unique_ptr<BackgroundWriter> writer_;  // after state_: it goes first
};

}  // namespace morvane
