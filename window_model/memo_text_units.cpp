// SPDX-License-Identifier: MIT
#include "memo_text_units.h"

#include <algorithm>
#include <utility>

namespace morvane {

// Steps points and ranges through a memo's text by character, line or whole document, and turns
// them into bytes of the store. The range methods clamp their input to the present text, then rely
// on MovePoint, which hands characters and lines to their own steppers. Counts are signed, and a
// move returns how many units it made, fewer than asked where the text ends.
MemoTextUnits::Position MemoTextUnits::End() const { return {LastLine(), columns_.LineLength(LastLine())}; }

MemoTextUnits::Position MemoTextUnits::Clamp(Position position) const {
  if (position.line < 0) return {};
  if (position.line > LastLine()) return End();
  return {position.line, std::clamp<int64_t>(position.column, 0, columns_.LineLength(position.line))};
}

TextRange MemoTextUnits::Clamp(TextRange range) const {
  range.start = Clamp(range.start);
  range.end = Clamp(range.end);
  // A range given backwards becomes empty at its start, so later code can count on the order of
  // the two.
  if (range.end < range.start) range.end = range.start;
  return range;
}

// Whole stretches of a line at once, so that a count of millions of
// characters along a long line costs a step per line.
int64_t MemoTextUnits::StepCharacters(Position& point, int64_t count) const {
  int64_t moved = 0;
  while (count > 0) {
    const int64_t length = columns_.LineLength(point.line);
    if (point.column < length) {
      // With 3 columns in the line, column 1 and count 5, this takes 2, the line end takes 1, and
      // 2 are left for the next line.
      const int64_t step = std::min(count, length - point.column);
      point.column += step;
      moved += step;
      count -= step;
    } else if (point.line < LastLine()) {
      point = {point.line + 1, 0};  // over the line end
      ++moved;
      --count;
    } else {
      break;
    }
  }
  while (count < 0) {
    if (point.column > 0) {
      const int64_t step = std::min(-count, point.column);
      point.column -= step;
      moved -= step;
      count += step;
    } else if (point.line > 0) {
      point = {point.line - 1, columns_.LineLength(point.line - 1)};
      --moved;
      ++count;
    } else {
      break;
    }
  }
  return moved;
}

int64_t MemoTextUnits::StepLines(Position& point, int64_t count) const {
  int64_t moved = 0;
  if (count > 0) {
    const int64_t lines = std::min(count, LastLine() - point.line);
    if (lines > 0) {
      point = {point.line + lines, 0};
      moved = lines;
    }
    if (moved < count && point != End()) {
      point = End();
      ++moved;
    }
  } else if (count < 0) {
    if (point.column > 0) {  // to the start of its own line first
      point.column = 0;
      --moved;
    }
    const int64_t lines = std::min(-count + moved, point.line);
    point.line -= lines;
    moved -= lines;
  }
  return moved;
}

int64_t MemoTextUnits::MovePoint(Position& point, TextUnit unit, int64_t count) const {
  point = Clamp(point);
  switch (unit) {
    case TextUnit::kCharacter: return StepCharacters(point, count);
    case TextUnit::kLine: return StepLines(point, count);
    case TextUnit::kDocument:
      if (count > 0 && point != End()) {
        point = End();
        return 1;
      }
      if (count < 0 && point != Position{}) {
        point = {};
        return -1;
      }
      return 0;
  }
  return 0;
}

TextRange MemoTextUnits::Enclosing(Position point, TextUnit unit) const {
  point = Clamp(point);
  switch (unit) {
    case TextUnit::kCharacter: {
      Position next = point;
      // At the end of the text no step is made, so the range comes out empty.
      StepCharacters(next, 1);
      return {point, next};
    }
    case TextUnit::kLine:
      return {{point.line, 0}, point.line < LastLine() ? Position{point.line + 1, 0} : End()};
    case TextUnit::kDocument: return Document();
  }
  return {point, point};
}

int64_t MemoTextUnits::MoveRange(TextRange& range, TextUnit unit, int64_t count) const {
  range = Clamp(range);
  if (range.empty()) {
    const int64_t moved = MovePoint(range.start, unit, count);
    range.end = range.start;
    return moved;
  }
  Position start = Enclosing(range.start, unit).start;
  int64_t moved = MovePoint(start, unit, count);
  // The end of the text starts no unit: a step onto it is taken back.
  if (moved > 0 && start == End()) {
    MovePoint(start, unit, -1);
    --moved;
  }
  // The range keeps its clamped extent here; a real move makes it one whole unit.
  if (moved == 0) return 0;
  range = Enclosing(start, unit);
  return moved;
}

int64_t MemoTextUnits::MoveEndpoint(TextRange& range, bool end, TextUnit unit, int64_t count) const {
  range = Clamp(range);
  Position& moving = end ? range.end : range.start;
  const int64_t moved = MovePoint(moving, unit, count);
  // An endpoint that crosses the other takes it along, which leaves an empty range instead of a
  // reversed one.
  if (range.end < range.start) (end ? range.start : range.end) = moving;
  return moved;
}

uint64_t MemoTextUnits::ByteOffset(Position position) const {
  if (store_.LineCount() == 0) return 0;
  position = Clamp(position);
  return store_.LineSpan(position.line).start + columns_.BytesBefore(position.line, position.column);
}

std::string MemoTextUnits::Bytes(TextRange range, uint64_t limit) const {
  range = Clamp(range);
  const uint64_t from = ByteOffset(range.start);
  // Clamping has put the end at or after the start, which this unsigned difference needs; the CR
  // LF between lines is included.
  return store_.Read(from, std::min(limit, ByteOffset(range.end) - from));
}

}  // namespace morvane
