// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace morvane {

// How a memo's view divides its lines into columns and measures them: a
// column is a byte in the native memo, and a character in the Qt one where
// a line is short enough to decode.
class MemoColumns {
 public:
  virtual ~MemoColumns() = default;
  // A line's length in columns (0 past the last line).
  virtual int64_t LineLength(int64_t line) const = 0;
  // How many bytes of the line come before `column`.
  virtual uint64_t BytesBefore(int64_t line, int64_t column) const = 0;
  // The width in pixels of `count` columns from `from`, drawn together.
  virtual int Width(int64_t line, int64_t from, int64_t count) const = 0;
};

}  // namespace morvane
