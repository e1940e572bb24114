// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "byte_ops.h"

namespace morvane {

// Replaces the second comma of a line by "00,", the line arriving in pieces.
class SecondCommaExpander {
 public:
  static constexpr std::string_view kExpansion = "00,";
  // How many bytes the expansion adds to a line.
  static constexpr size_t kGrowth = kExpansion.size() - 1;

  void StartLine() { commas_ = 0; }

  // Writes the piece to `out`, which has room for piece.size() + kGrowth
  // bytes, with the second comma of the line expanded; returns the end of
  // what it wrote.
  char* ExpandInto(std::string_view piece, char* out) {
    const char* p = piece.data();
    const char* const end = p + piece.size();
#if defined(__SSE2__)
    // Most lines hold both commas within their first 16 bytes: one compare
    // finds them both.
    if (commas_ == 0 && piece.size() >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      auto commas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(','))));
      commas &= commas - 1;  // drop the first comma
      if (commas != 0) {
        const char* second = p + __builtin_ctz(commas);
        commas_ = 2;
        out = CopyBytes(out, p, static_cast<size_t>(second - p));
        out = CopyBytes(out, kExpansion.data(), kExpansion.size());
        return CopyBytes(out, second + 1, static_cast<size_t>(end - second - 1));
      }
    }
#endif
    while (commas_ < 2) {
      const char* comma = FindByte(p, end, ',');
      if (comma == nullptr) break;
      ++commas_;
      out = CopyBytes(out, p, static_cast<size_t>(comma - p));
      if (commas_ == 2) {
        out = CopyBytes(out, kExpansion.data(), kExpansion.size());
      } else {
        *out++ = ',';
      }
      p = comma + 1;
    }
    return CopyBytes(out, p, static_cast<size_t>(end - p));
  }

 private:
  int commas_ = 0;
};

}  // namespace morvane
