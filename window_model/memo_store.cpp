// SPDX-License-Identifier: MIT
#include "memo_store.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "background_writer.h"
#include "byte_ops.h"
#include "failure.h"
#include "scratch_file.h"

namespace morvane {

namespace {

constexpr size_t kReadPiece = size_t{64} * 1024;
constexpr size_t kRecentLines = 256;

// A block at a time with no branch inside, which the compiler turns into
// vector instructions: the check runs over every byte a memo is given.
bool AnyByteAbove7F(std::string_view bytes) {
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  constexpr size_t kBlock = 256;
  size_t at = 0;
  for (; at + kBlock <= bytes.size(); at += kBlock) {
    uint64_t seen = 0;
    for (size_t word = 0; word < kBlock; word += 8) {
      uint64_t bits;
      std::memcpy(&bits, bytes.data() + at + word, 8);
      seen |= bits;
    }
    if ((seen & kHighBits) != 0) return true;
  }
  for (; at < bytes.size(); ++at) {
    if ((bytes[at] & 0x80) != 0) return true;
  }
  return false;
}

}  // namespace

void MemoStore::UnitRelease::operator()(char* unit) const {
  ::operator delete[](unit, std::align_val_t{ScratchFile::kWriteAlignment});
}

namespace {
// Aligned as the scratch file's writes need; two are filled in turn.
char* NewUnit() {
  return static_cast<char*>(::operator new[](ScratchFile::kWriteUnit, std::align_val_t{ScratchFile::kWriteAlignment}));
}
}  // namespace

MemoStore::MemoStore() = default;
MemoStore::~MemoStore() = default;

void MemoStore::Clear() {
  kept_all_ = true;  // a failure to keep the text is kept until it is taken
  writer_.reset();
  file_.reset();
  handed_unit_.reset();
  tail_.reset();
  handed_ = 0;
  tail_size_ = 0;
  memory_.clear();
  memory_.shrink_to_fit();
  size_ = 0;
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
    ascii_only_ = !AnyByteAbove7F(bytes);
  }
  recent_.clear();  // the last line may have grown
}

std::string MemoStore::TakeLostReason() { return std::exchange(lost_reason_, {}); }

void MemoStore::Store(std::string_view bytes) {
  if (file_ == nullptr && memory_.size() + bytes.size() <= kInMemoryLimit) {
    memory_.append(bytes);
    size_ += bytes.size();
    return;
  }
  // Whatever fails here leaves the store as it was before these bytes:
  // size_ moves only once they are all kept, and what came before them
  // stays where Read finds it.
  if (file_ == nullptr) {
    try {
      file_ = std::make_unique<ScratchFile>();
      handed_unit_.reset(NewUnit());
      tail_.reset(NewUnit());
      writer_ = std::make_unique<BackgroundWriter>([file = file_.get(), offset = uint64_t{0}](std::string_view unit) mutable {
        file->Write(offset, unit);
        offset += unit.size();
      });
      ToFile(memory_);
    } catch (...) {
      writer_.reset();
      file_.reset();
      handed_ = 0;
      tail_size_ = 0;
      throw;
    }
    memory_.clear();
    memory_.shrink_to_fit();
  }
  ToFile(bytes);
  size_ += bytes.size();
}

void MemoStore::ToFile(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t piece = std::min(bytes.size(), ScratchFile::kWriteUnit - tail_size_);
    std::memcpy(tail_.get() + tail_size_, bytes.data(), piece);
    tail_size_ += piece;
    bytes.remove_prefix(piece);
    if (tail_size_ == ScratchFile::kWriteUnit) {
      // Waits for the unit handed before (raising its failure, when the
      // full unit stays the tail), then hands this one.
      writer_->Write(std::string_view(tail_.get(), ScratchFile::kWriteUnit));
      std::swap(handed_unit_, tail_);
      handed_ += ScratchFile::kWriteUnit;
      tail_size_ = 0;
    }
  }
}

void MemoStore::Index(std::string_view bytes, uint64_t at) {
  // Kept in locals through the loop, which runs once a line.
  int64_t lines_ended = lines_ended_;
  uint64_t line_start = line_start_;
  uint64_t longest = longest_line_;
  const auto end_line = [&](uint64_t line_end) {
    const uint64_t length = line_end - line_start;
    longest = std::max(longest, length);
    if (length >= kLongLine) [[unlikely]] long_lines_[lines_ended] = length;
    ++lines_ended;
    line_start = line_end + 2;
    if (lines_ended % kLinesPerCheckpoint == 0) [[unlikely]] checkpoints_.push_back(line_start);
  };
  const char* const data = bytes.data();
  const size_t size = bytes.size();
  if (cr_pending_) {
    cr_pending_ = false;
    if (data[0] == '\n') end_line(at - 1);
  }
  // An LF is never a CR: a CR's line end can only begin after the last one.
  ForEachByte(bytes.substr(0, size - 1), '\r', [&](size_t cr) {
    if (data[cr + 1] == '\n') end_line(at + cr);
  });
  cr_pending_ = data[size - 1] == '\r';
  lines_ended_ = lines_ended;
  line_start_ = line_start;
  // The line being appended to, for the horizontal extent.
  longest_line_ = std::max(longest, size_ - line_start_ - (cr_pending_ ? 1 : 0));
}

int64_t MemoStore::LineCount() const { return lines_ended_ + (line_start_ < size_ ? 1 : 0); }

std::string MemoStore::Read(uint64_t offset, uint64_t length) const {
  if (offset >= size_) return {};
  length = std::min(length, size_ - offset);
  std::string bytes(static_cast<size_t>(length), '\0');
  // In turn: the file, the unit last handed to the writer, the tail (or
  // all of memory, before there is a file).
  const uint64_t handed_from = handed_ > 0 ? handed_ - ScratchFile::kWriteUnit : 0;
  uint64_t done = 0;
  if (offset < handed_from) {
    done = std::min(length, handed_from - offset);
    file_->Read(offset, bytes.data(), static_cast<size_t>(done));
  }
  while (done < length) {
    const uint64_t at = offset + done;
    const char* from;
    uint64_t available;
    if (at < handed_) {
      from = handed_unit_.get() + (at - handed_from);
      available = handed_ - at;
    } else {
      from = (file_ != nullptr ? tail_.get() : memory_.data()) + (at - handed_);
      available = length - done;
    }
    const uint64_t piece = std::min(available, length - done);
    std::memcpy(bytes.data() + done, from, static_cast<size_t>(piece));
    done += piece;
  }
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
