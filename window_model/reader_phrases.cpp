// SPDX-License-Identifier: MIT
#include "reader_phrases.h"

#include <algorithm>

#include "memo_reader_text.h"

namespace morvane {

namespace {

// More phrases than this waiting at once are told as their count and the
// last one.
constexpr size_t kPhrasesTogether = 3;

}  // namespace

std::optional<int64_t> ReaderPhrases::Tell(std::string phrase, int64_t now) {
  pending_.push_back(std::move(phrase));
  if (due_) return std::nullopt;
  due_ = true;
  if (!last_told_) return 0;
  // One millisecond more: the times are whole milliseconds, cut short, and
  // a settling time must never be.
  return std::max<int64_t>(0, *last_told_ + kReaderTextSettlesMilliseconds + 1 - now);
}

std::string ReaderPhrases::TakeDue(int64_t now) {
  due_ = false;
  last_told_ = now;
  std::string told;
  if (pending_.size() > kPhrasesTogether) {
    told = std::to_string(pending_.size() - 1) + " more files, then " + pending_.back();
  } else {
    for (const std::string& phrase : pending_) told += (told.empty() ? "" : ". ") + phrase;
  }
  pending_.clear();
  return told;
}

}  // namespace morvane
