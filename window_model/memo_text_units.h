// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "memo_caret.h"
#include "memo_columns.h"
#include "memo_store.h"

namespace morvane {

// The units a screen reader steps through a memo's text by: a character
// (a line end is one), a line with its line end, the whole text.
enum class TextUnit { kCharacter, kLine, kDocument };

// A part of a memo's text, from `start` up to `end`.
struct TextRange {
  MemoCaret::Position start, end;
  bool empty() const { return start == end; }
  bool operator==(const TextRange&) const = default;
};

// Ranges of a memo's text and how they move by units, worked out from the
// store's line index, so that a tool reading a memo of any size holds a few
// positions, never the text. Positions are those of the caret: the text ends
// at the last line's end, and ranges are kept within it.
class MemoTextUnits {
 public:
  using Position = MemoCaret::Position;

  MemoTextUnits(const MemoStore& store, const MemoColumns& columns) : store_(store), columns_(columns) {}

  Position End() const;
  int64_t LineLength(int64_t line) const { return columns_.LineLength(line); }
  TextRange Document() const { return {{}, End()}; }
  Position Clamp(Position position) const;
  TextRange Clamp(TextRange range) const;

  // Moves a point by `count` units (back when negative), each step to the
  // next unit's start (the end of the text is the last); returns the steps
  // taken, fewer at either end of the text.
  int64_t MovePoint(Position& point, TextUnit unit, int64_t count) const;
  // The unit that `point` is in: its line, its line end included; the
  // character after it (none at the end).
  TextRange Enclosing(Position point, TextUnit unit) const;
  // Moves a range by whole units: an empty range stays a point, any other
  // becomes the unit `count` units on from the one its start is in. The
  // range is left as it was when it cannot move.
  int64_t MoveRange(TextRange& range, TextUnit unit, int64_t count) const;
  // Moves one end of a range; the other end follows where they would cross.
  int64_t MoveEndpoint(TextRange& range, bool end, TextUnit unit, int64_t count) const;

  // Where a position is in the store's bytes, and the bytes of a range (its
  // line ends as the store holds them: CR LF), at most `limit` of them.
  uint64_t ByteOffset(Position position) const;
  std::string Bytes(TextRange range, uint64_t limit) const;
  uint64_t ByteLength(TextRange range) const { return ByteOffset(range.end) - ByteOffset(range.start); }

 private:
  int64_t LastLine() const { return std::max<int64_t>(0, store_.LineCount() - 1); }
  int64_t StepCharacters(Position& point, int64_t count) const;
  int64_t StepLines(Position& point, int64_t count) const;

  const MemoStore& store_;
  const MemoColumns& columns_;
};

}  // namespace morvane
