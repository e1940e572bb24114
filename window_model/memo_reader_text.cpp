// SPDX-License-Identifier: MIT
#include "memo_reader_text.h"

#include <algorithm>

namespace morvane {

// Turns line and column positions into offsets over the whole text and back. OffsetOf, LineEnd and
// Length build on CharactersBefore, which counts one line end after each earlier line, and
// PositionOf inverts it by binary search. A question may extend the kept block starts, so
// TextChanged has to run after a change of text and before the next question.
int64_t MemoReaderText::CharactersBefore(int64_t line) const {
  line = std::clamp<int64_t>(line, 0, LastLine());
  if (line == 0) return 0;
  if (columns_are_bytes_ || store_.AsciiOnly()) {
    // Each earlier line's CR LF is two bytes and one line end.
    return static_cast<int64_t>(store_.LineSpan(line).start) - line;
  }
  const size_t block = static_cast<size_t>(line / kBlock);
  while (block_starts_.size() <= block) {
    const int64_t first = static_cast<int64_t>(block_starts_.size() - 1) * kBlock;
    int64_t characters = block_starts_.back();
    for (int64_t at = first; at < first + kBlock && at < store_.LineCount(); ++at) characters += columns_.LineLength(at) + 1;
    block_starts_.push_back(characters);
  }
  int64_t characters = block_starts_[block];
  for (int64_t at = static_cast<int64_t>(block) * kBlock; at < line; ++at) characters += columns_.LineLength(at) + 1;
  return characters;
}

int64_t MemoReaderText::LineEnd(int64_t line) const {
  if (line >= LastLine()) return Length();
  return CharactersBefore(line + 1);
}

int64_t MemoReaderText::Length() const {
  if (store_.LineCount() == 0) return 0;
  const int64_t last = LastLine();
  return CharactersBefore(last) + columns_.LineLength(last);
}

int64_t MemoReaderText::OffsetOf(Position position) const {
  if (store_.LineCount() == 0) return 0;
  const int64_t line = std::clamp<int64_t>(position.line, 0, LastLine());
  return CharactersBefore(line) + std::clamp<int64_t>(position.column, 0, columns_.LineLength(line));
}

MemoReaderText::Position MemoReaderText::PositionOf(int64_t offset) const {
  if (store_.LineCount() == 0 || offset <= 0) return {};
  // The last line that starts at or before the offset.
  int64_t low = 0;
  int64_t high = LastLine();
  while (low < high) {
    // Rounds up: with low 3 and high 4, rounding down would pick 3 again and never finish.
    const int64_t middle = low + (high - low + 1) / 2;
    if (CharactersBefore(middle) <= offset) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  // An offset beyond the text ends up at the last line's end.
  return {low, std::min(offset - CharactersBefore(low), columns_.LineLength(low))};
}

}  // namespace morvane
