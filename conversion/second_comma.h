#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Replaces the second comma of a line by "00,", the line arriving in pieces.
class SecondCommaExpander {
 public:
  static constexpr std::string_view kExpansion = "00,";

  void StartLine() { commas_ = 0; }

  // Hands the piece to emit(std::string_view) with the second comma of the
  // line expanded; every other byte passes unchanged.
  template <class Emit>
  void Expand(std::string_view piece, Emit&& emit) {
    while (commas_ < 2) {
      const size_t comma = piece.find(',');
      if (comma == std::string_view::npos) break;
      if (++commas_ == 2) {
        emit(piece.substr(0, comma));
        emit(kExpansion);
      } else {
        emit(piece.substr(0, comma + 1));
      }
      piece.remove_prefix(comma + 1);
    }
    if (!piece.empty()) emit(piece);
  }

 private:
  int commas_ = 0;
};

// The whole line with its second comma expanded to "00,".
std::string ExpandSecondComma(std::string_view line);

}  // namespace morvane
