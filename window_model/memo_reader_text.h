// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "memo_caret.h"
#include "memo_columns.h"
#include "memo_store.h"

namespace morvane {

// How long a memo's text must stay unchanged before screen readers are
// told of the change, in both windows: a run appends piece after piece,
// and a reader hears the text once it settles, never at every piece.
inline constexpr int kReaderTextSettlesMilliseconds = 300;

// A memo's text as a screen reader reads it by offsets: each line's
// characters as the memo shows them, the lines joined by one line end, in
// the whole text, so that an offset stays the same place whatever is in
// view. Worked out from the store's line index: where every byte is one
// character (ASCII text, or a memo whose columns are bytes) an offset
// comes from a line's first byte at once; otherwise the characters before
// every 1,024th line are counted once, as far as a question reaches, and
// kept until the text changes.
class MemoReaderText {
 public:
  using Position = MemoCaret::Position;

  // `columns_are_bytes`: the memo shows each byte as one column.
  MemoReaderText(const MemoStore& store, const MemoColumns& columns, bool columns_are_bytes)
      : store_(store), columns_(columns), columns_are_bytes_(columns_are_bytes) {}

  // The text changed: what was counted goes.
  void TextChanged() { block_starts_.assign(1, 0); }

  int64_t Length() const;
  int64_t OffsetOf(Position position) const;
  // The place of an offset, kept within the text.
  Position PositionOf(int64_t offset) const;
  // The line's first and one-past-last offsets, its line end included
  // (none after the last line).
  int64_t LineStart(int64_t line) const { return CharactersBefore(line); }
  int64_t LineEnd(int64_t line) const;

 private:
  static constexpr int64_t kBlock = 1024;

  int64_t LastLine() const { return store_.LineCount() > 0 ? store_.LineCount() - 1 : 0; }
  int64_t CharactersBefore(int64_t line) const;

  const MemoStore& store_;
  const MemoColumns& columns_;
  const bool columns_are_bytes_;
  mutable std::vector<int64_t> block_starts_{0};  // characters before line k * kBlock
};

}  // namespace morvane
