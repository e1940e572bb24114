// SPDX-License-Identifier: MIT
#include "ascii_case.h"

#include <algorithm>

namespace morvane {

namespace {

unsigned char FoldToUpper(unsigned char byte) {
  // Independent of the locale: 'a' (97) becomes 97 - 32 = 65, 'A', while bytes from 0x80 up pass
  // unchanged.
  return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - ('a' - 'A')) : byte;
}

}  // namespace

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& byte : result) byte = static_cast<char>(FoldToUpper(static_cast<unsigned char>(byte)));
  return result;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many bytes of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldToUpper(static_cast<unsigned char>(x)) == FoldToUpper(static_cast<unsigned char>(y));
         });
}

bool FoldedLess(std::string_view a, std::string_view b) {
  // Folding upwards sorts '_' (95) after the letters (65 to 90); comparing unsigned puts bytes
  // from 0x80 up last.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return FoldToUpper(static_cast<unsigned char>(x)) < FoldToUpper(static_cast<unsigned char>(y));
  });
}

}  // namespace morvane
