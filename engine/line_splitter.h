// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "byte_ops.h"

namespace morvane {

// Cuts a file's content into lines while it streams through in chunks of any
// size: CR ends a line, an LF right after it belongs to the same line end, an
// LF alone is an ordinary byte, and byte 26 ends the content. At least one
// line is always produced, and a final line end gives no extra empty line.
//
// The handler receives each line as one or more non-empty pieces:
//   void LinePiece(std::string_view piece);
//   bool LineEnd();   // false: no further lines are wanted
// and, optionally, a shortcut for a line that lies whole within one chunk:
//   bool WholeLine(std::string_view line);  // LinePiece (if not empty) + LineEnd
template <class Handler>
class LineSplitter {
 public:
  static constexpr char kLineEnd = '\r';
  static constexpr char kLineFeed = '\n';
  static constexpr char kEndOfContent = 26;

  explicit LineSplitter(Handler& handler) : handler_(handler) {}

  // Takes the next chunk of the file. Returns false once no more input is
  // needed (byte 26 met, or the handler wants no further lines).
  bool Feed(std::string_view chunk) {
    if (finished_) return false;
    const char* p = chunk.data();
    const char* end = p + chunk.size();
    if (const void* marker = std::memchr(p, kEndOfContent, chunk.size())) {
      end = static_cast<const char*>(marker);
      finished_ = true;
    }
    if (lf_may_follow_ && p < end) {
      lf_may_follow_ = false;
      if (*p == kLineFeed) ++p;
    }
    while (p < end) {
      const char* cr = FindByte(p, end, kLineEnd);
      if (cr == nullptr) {
        handler_.LinePiece(std::string_view(p, static_cast<size_t>(end - p)));
        line_has_bytes_ = true;
        break;
      }
      const std::string_view piece(p, static_cast<size_t>(cr - p));
      if constexpr (requires { handler_.WholeLine(piece); }) {
        if (!line_has_bytes_) {
          ++lines_ended_;
          if (!handler_.WholeLine(piece)) return Stop();
          p = cr + 1;
          SkipLineFeed(p, end);
          continue;
        }
      }
      if (!piece.empty()) handler_.LinePiece(piece);
      if (!EndLine()) return false;
      p = cr + 1;
      SkipLineFeed(p, end);
    }
    return !finished_;
  }

  // Ends the content (end of file or after byte 26): closes the last line if
  // it holds bytes, or produces the one empty line of an empty content.
  void Finish() {
    if (stopped_) return;
    finished_ = true;
    if (line_has_bytes_ || lines_ended_ == 0) EndLine();
  }

 private:
  bool EndLine() {
    ++lines_ended_;
    line_has_bytes_ = false;
    return handler_.LineEnd() || Stop();
  }

  bool Stop() {
    stopped_ = finished_ = true;
    return false;
  }

  // After a CR: an LF right behind it belongs to the same line end, also
  // when it only comes with the next chunk.
  void SkipLineFeed(const char*& p, const char* end) {
    if (p == end) {
      lf_may_follow_ = true;
    } else if (*p == kLineFeed) {
      ++p;
    }
  }

  Handler& handler_;
  size_t lines_ended_ = 0;
  bool line_has_bytes_ = false;
  bool lf_may_follow_ = false;
  bool finished_ = false;
  bool stopped_ = false;
};

}  // namespace morvane
