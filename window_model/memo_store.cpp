// SPDX-License-Identifier: MIT
#include "memo_store.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "failure.h"
#include "scratch_file.h"

namespace morvane {

namespace {

constexpr size_t kReadPiece = size_t{64} * 1024;
constexpr size_t kRecentLines = 256;

}  // namespace

MemoStore::MemoStore() = default;
MemoStore::~MemoStore() = default;

void MemoStore::Clear() {
  kept_all_ = true;  // a failure to keep the text is kept until it is taken
  file_.reset();
  memory_.clear();
  memory_.shrink_to_fit();
  in_file_ = size_ = 0;
  ascii_only_ = true;
  lines_ended_ = 0;
  line_start_ = 0;
  cr_pending_ = false;
  longest_line_ = 0;
  checkpoints_.assign(1, 0);
  long_lines_.clear();
  recent_.clear();
}

void MemoStore::Append(std::string_view bytes) {
  if (bytes.empty() || !kept_all_) return;
  const uint64_t at = size_;
  try {
    Store(bytes);
  } catch (const Failure& failure) {
    // The copy serves the display only: the memo keeps what it had, and the
    // failure waits to be told once the run is over.
    kept_all_ = false;
    if (lost_reason_.empty()) {
      lost_reason_ = "The converted lines could not all be shown: the temporary folder \"" +
                     ScratchDirectory() + "\" gives \"" + failure.what() + "\"";
    }
    return;
  }
  Index(bytes, at);
  if (ascii_only_) {
    ascii_only_ = std::none_of(bytes.begin(), bytes.end(), [](char byte) { return (byte & 0x80) != 0; });
  }
  recent_.clear();  // the last line may have grown
}

std::string MemoStore::TakeLostReason() { return std::exchange(lost_reason_, {}); }

void MemoStore::Store(std::string_view bytes) {
  if (file_ != nullptr && memory_.empty()) {
    WriteToFile(bytes);  // once in the file, a big piece goes there without a copy
    size_ += bytes.size();
    return;
  }
  if (memory_.size() + bytes.size() <= kInMemoryLimit) {
    memory_.append(bytes);
    size_ += bytes.size();
    return;
  }
  if (file_ == nullptr) file_ = std::make_unique<ScratchFile>();
  // Whatever fails here leaves the store as it was before these bytes.
  WriteToFile(memory_);
  memory_.clear();
  WriteToFile(bytes);
  size_ += bytes.size();
}

void MemoStore::WriteToFile(std::string_view bytes) {
  file_->Write(in_file_, bytes);
  in_file_ += bytes.size();
}

void MemoStore::Index(std::string_view bytes, uint64_t at) {
  size_t from = 0;
  if (cr_pending_) {
    cr_pending_ = false;
    if (bytes.front() == '\n') {
      EndLine(at - 1);
      from = 1;
    }
  }
  for (;;) {
    const size_t cr = bytes.find('\r', from);
    if (cr == std::string_view::npos) break;
    if (cr + 1 == bytes.size()) {
      cr_pending_ = true;
      break;
    }
    if (bytes[cr + 1] == '\n') {
      EndLine(at + cr);
      from = cr + 2;
    } else {
      from = cr + 1;
    }
  }
  // The line being appended to, for the horizontal extent.
  longest_line_ = std::max(longest_line_, size_ - line_start_ - (cr_pending_ ? 1 : 0));
}

void MemoStore::EndLine(uint64_t line_end) {
  const uint64_t length = line_end - line_start_;
  longest_line_ = std::max(longest_line_, length);
  if (length >= kLongLine) long_lines_[lines_ended_] = length;
  ++lines_ended_;
  line_start_ = line_end + 2;
  if (lines_ended_ % kLinesPerCheckpoint == 0) checkpoints_.push_back(line_start_);
}

int64_t MemoStore::LineCount() const { return lines_ended_ + (line_start_ < size_ ? 1 : 0); }

std::string MemoStore::Read(uint64_t offset, uint64_t length) const {
  if (offset >= size_) return {};
  length = std::min(length, size_ - offset);
  std::string bytes(static_cast<size_t>(length), '\0');
  uint64_t done = 0;
  if (offset < in_file_) {
    done = std::min(length, in_file_ - offset);
    file_->Read(offset, bytes.data(), static_cast<size_t>(done));
  }
  if (done < length) std::memcpy(bytes.data() + done, memory_.data() + (offset + done - in_file_), length - done);
  return bytes;
}

MemoStore::Span MemoStore::LineSpan(int64_t line) const {
  for (const auto& [known, span] : recent_) {
    if (known == line) return span;
  }
  // From the checkpoint before it, line by line, through one piece of the
  // bytes at a time; long lines are stepped over by their known length.
  std::string piece;
  uint64_t piece_at = 0;
  const auto line_end_from = [&](uint64_t from) {
    for (;;) {
      if (from < piece_at || from >= piece_at + piece.size()) {
        piece = Read(from, kReadPiece);
        piece_at = from;
      }
      const size_t found = piece.find("\r\n", static_cast<size_t>(from - piece_at));
      if (found != std::string::npos) return piece_at + found;
      if (piece_at + piece.size() >= size_) return size_;
      from = piece_at + piece.size() - 1;  // a CR at the piece's end may start the line end
      piece.clear();
    }
  };
  const int64_t checkpoint = line / kLinesPerCheckpoint;
  uint64_t start = checkpoints_[static_cast<size_t>(checkpoint)];
  for (int64_t current = checkpoint * kLinesPerCheckpoint; current < line; ++current) {
    const auto long_line = long_lines_.find(current);
    start = (long_line != long_lines_.end() ? start + long_line->second : line_end_from(start)) + 2;
  }
  Span span{start, 0};
  if (line < lines_ended_) {
    const auto long_line = long_lines_.find(line);
    span.length = long_line != long_lines_.end() ? long_line->second : line_end_from(start) - start;
  } else {
    span.length = size_ - start - (cr_pending_ ? 1 : 0);  // the last line, not ended yet
  }
  if (recent_.size() >= kRecentLines) recent_.erase(recent_.begin());
  recent_.emplace_back(line, span);
  return span;
}

}  // namespace morvane
