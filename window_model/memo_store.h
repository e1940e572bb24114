// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

class BackgroundWriter;
class ScratchFile;


// The bytes of a memo and an index of its CR LF-ended lines, in bounded
// memory whatever their size: up to a few MB they are held in memory, beyond
// that in a private unnamed temporary file of the memo's own (a copy: what
// the memo shows never changes with the files on disk). The index is
// sparse: the start of every 1,024th line, and the length of each very long
// line, so that finding any line reads little.
class MemoStore {
 public:
  MemoStore();
  MemoStore(const MemoStore&) = delete;
  MemoStore& operator=(const MemoStore&) = delete;
  ~MemoStore();

  void Clear();
  // Where the temporary file cannot be made or written, the store keeps
  // what it had and takes no more bytes until it is cleared: what it holds
  // is for the display only, which must never stop a conversion. Read and
  // LineSpan throw morvane::IoError when the file cannot be read.
  void Append(std::string_view bytes);
  // Why the store could not keep all it was given since this was last
  // asked (naming the temporary folder and the system's message), or empty.
  std::string TakeLostReason();

  uint64_t size() const { return size_; }
  // Lines, the last one counted even when it has no line end yet.
  int64_t LineCount() const;
  uint64_t LongestLine() const { return longest_line_; }
  // Whether every byte so far is below 0x80 (so that each is one character
  // wherever the text is shown).
  bool AsciiOnly() const { return ascii_only_; }

  // Where a line's bytes begin and how many there are (its CR LF left out).
  struct Span {
    uint64_t start = 0;
    uint64_t length = 0;
  };
  Span LineSpan(int64_t line) const;

  // Up to `length` bytes from `offset` (fewer at the end).
  std::string Read(uint64_t offset, uint64_t length) const;

 private:
  static constexpr int64_t kLinesPerCheckpoint = 1024;
  static constexpr uint64_t kLongLine = uint64_t{64} * 1024;
  static constexpr size_t kInMemoryLimit = size_t{8} << 20;

  void Store(std::string_view bytes);
  void ToFile(std::string_view bytes);
  void Index(std::string_view bytes, uint64_t at);

  bool kept_all_ = true;     // since it was last cleared
  std::string lost_reason_;  // the first failure to keep bytes, until taken
  struct UnitRelease {
    void operator()(char* unit) const;
  };
  using Unit = std::unique_ptr<char[], UnitRelease>;

  std::string memory_;  // all the bytes while they are few
  // Once they outgrow memory, the scratch file, filled in whole units from
  // a thread of its own so that the run never waits for the disk. The unit
  // last handed over is read from memory until the next one is.
  std::unique_ptr<ScratchFile> file_;
  Unit handed_unit_;
  Unit tail_;  // the unit being filled
  std::unique_ptr<BackgroundWriter> writer_;  // after what it writes from: it ends first
  uint64_t handed_ = 0;  // bytes given to the writer; may pass size_ where an append failed
  size_t tail_size_ = 0;
  uint64_t size_ = 0;

  int64_t lines_ended_ = 0;
  uint64_t line_start_ = 0;  // of the line being appended to
  bool cr_pending_ = false;  // the bytes so far end in a CR that an LF may follow
  uint64_t longest_line_ = 0;
  bool ascii_only_ = true;
  std::vector<uint64_t> checkpoints_{0};      // start of lines 0, 1024, 2048, ...
  std::map<int64_t, uint64_t> long_lines_;    // line -> length, for lines of 64 KiB and more
  mutable std::vector<std::pair<int64_t, Span>> recent_;  // lines looked up lately
};

// Runs `run` (a conversion), then tells `show` once why the memos' stores
// could not keep all they were given during it, if they could not; also when
// the run fails, before its failure goes on.
template <class Stores, class Run, class Show>
void RunTellingLostText(const Stores& stores, Run&& run, Show&& show) {
  const auto tell = [&] {
    std::string reason;
    for (MemoStore* store : stores) {
      std::string lost = store->TakeLostReason();
      if (reason.empty()) reason = std::move(lost);
    }
    if (!reason.empty()) show(reason);
  };
  try {
    run();
  } catch (...) {
    tell();
    throw;
  }
  tell();
}

}  // namespace morvane
