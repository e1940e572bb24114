// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvane {

// The first `byte` in [p, end), or nullptr. The bytes searched for (line
// ends, commas) are usually only a few dozen bytes away, where the set-up of
// a memchr call costs more than the search itself: the first 64 bytes are
// compared inline, 16 at a time, and memchr takes over beyond them.
inline const char* FindByte(const char* p, const char* end, char byte) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(byte);
  for (int block = 0; block < 4 && end - p >= 16; ++block, p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  return static_cast<const char*>(std::memchr(p, byte, static_cast<size_t>(end - p)));
}

// Calls `found(offset)` for each `byte` in `bytes`, in order. Where the
// bytes are dense (the line ends of short lines) a search for each costs
// more than the bytes between: 64 bytes are compared at a time, and each
// one found is taken from the mask.
template <class Found>
inline void ForEachByte(std::string_view bytes, char byte, Found&& found) {
  const char* const data = bytes.data();
  const size_t size = bytes.size();
  size_t at = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(byte);
  for (; at + 64 <= size; at += 64) {
    uint64_t mask = 0;
    for (size_t block = 0; block < 4; ++block) {
      const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 16 * block));
      mask |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, wanted)))} << (16 * block);
    }
    for (; mask != 0; mask &= mask - 1) found(at + static_cast<size_t>(__builtin_ctzll(mask)));
  }
#endif
  for (; at < size; ++at) {
    if (data[at] == byte) found(at);
  }
}

// Copies n bytes and returns the end of the copy. The pieces copied here (a
// stem, a few fields of a line) are short: copies of up to 64 bytes are done
// inline with a few overlapping fixed-size moves instead of a memcpy call.
inline char* CopyBytes(char* out, const char* source, size_t n) {
  if (n >= 16) {
    if (n > 64) {
      std::memcpy(out, source, n);
    } else {
      std::memcpy(out, source, 16);
      if (n > 32) {
        std::memcpy(out + 16, source + 16, 16);
        if (n > 48) std::memcpy(out + 32, source + 32, 16);
      }
      std::memcpy(out + n - 16, source + n - 16, 16);
    }
  } else if (n >= 8) {
    std::memcpy(out, source, 8);
    std::memcpy(out + n - 8, source + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, source, 4);
    std::memcpy(out + n - 4, source + n - 4, 4);
  } else if (n > 0) {
    out[0] = source[0];
    out[n / 2] = source[n / 2];
    out[n - 1] = source[n - 1];
  }
  return out + n;
}

}  // namespace morvane
