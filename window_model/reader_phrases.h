// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

// What both windows tell screen readers while the user's focus is
// elsewhere (the listing's result, each file of a run, the run's end),
// paced so that a reader hears each: at most one phrase per settling time
// (kReaderTextSettlesMilliseconds), since a reader reads a notification
// after it is shown, which must not change before; the phrases told
// meanwhile come together, up to three joined by ". ", more as their count
// and the last one ("4 more files, then C.txt written"). Times are
// milliseconds of any steady clock, which the window passes in.
class ReaderPhrases {
 public:
  // A phrase (bytes, as the window shows them) told at `now`. Returns in
  // how many milliseconds the phrases are due, where the window is to
  // start its timer for them; none where that timer runs already.
  std::optional<int64_t> Tell(std::string phrase, int64_t now);
  // The window's timer ran out at `now`: what readers are to be told.
  std::string TakeDue(int64_t now);

 private:
  std::vector<std::string> pending_;
  std::optional<int64_t> last_told_;
  bool due_ = false;  // the window's timer runs
};

}  // namespace morvane
