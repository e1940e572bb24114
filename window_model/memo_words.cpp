// SPDX-License-Identifier: MIT
#include "memo_words.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

namespace {

// What a column holds, as a rule sees it.
enum class Kind { kBlank, kSeparator, kWord };

// Takes the bytes of one column. Characters of several bytes are never separators, so with kQtText
// "a-b" is three runs, while "a_b" is one, the underscore not being listed.
Kind KindOf(std::string_view character, WordRule rule) {
  // A no-break space is a blank both as UTF-8's two bytes and as the single byte A0. Blanks are
  // tested first because they are the same under both rules.
  if (character == " " || character == "\t" || character == "\xc2\xa0" || character == "\xa0") return Kind::kBlank;
  if (rule == WordRule::kEditControl || character.size() != 1) return Kind::kWord;
  switch (character[0]) {
    case '.': case ',': case '?': case '!': case '@': case '#': case '$': case ':': case ';': case '-':
    case '<': case '>': case '[': case ']': case '(': case ')': case '{': case '}': case '=': case '/':
    case '+': case '%': case '&': case '^': case '*': case '\'': case '"': case '`': case '~': case '|':
    case '\\':
      return Kind::kSeparator;
    default:
      return Kind::kWord;
  }
}

// The kinds of one line's columns, read in pieces as they are asked for:
// a piece of columns of one byte each is taken at once, one of longer
// characters column by column.
class LineKinds {
 public:
  // The length is taken once, so the line must not change while this object is in use.
  LineKinds(const MemoTextUnits& units, int64_t line, WordRule rule)
      : units_(units), line_(line), rule_(rule), length_(units.LineLength(line)) {}

  int64_t length() const { return length_; }

  Kind At(int64_t column) {
    // `column` must be from 0 to before length(). Nothing is held at first, so the first call
    // reads a piece.
    if (column < piece_start_ || column >= piece_start_ + static_cast<int64_t>(kinds_.size())) Read(column);
    return kinds_[static_cast<size_t>(column - piece_start_)];
  }

 private:
  static constexpr int64_t kPiece = int64_t{64} * 1024;

  // The piece around `column`, so that a walk either way finds it read.
  void Read(int64_t column) {
    // Column 100,000 reads columns 67,232 to 132,767, leaving about half a piece to walk in either
    // direction.
    piece_start_ = std::max<int64_t>(0, column - kPiece / 2);
    const int64_t end = std::min(length_, piece_start_ + kPiece);
    const std::string bytes = Bytes(piece_start_, end);
    kinds_.clear();
    // A column holds at least one byte, so as many bytes as columns means that each byte is a
    // column and can be judged alone.
    if (static_cast<int64_t>(bytes.size()) == end - piece_start_) {
      for (const char byte : bytes) kinds_.push_back(KindOf(std::string_view(&byte, 1), rule_));
      return;
    }
    for (int64_t at = piece_start_; at < end; ++at) kinds_.push_back(KindOf(Bytes(at, at + 1), rule_));
  }

  std::string Bytes(int64_t from, int64_t to) const {
    // Four bytes a column is the most a UTF-8 character takes.
    return units_.Bytes({{line_, from}, {line_, to}}, static_cast<uint64_t>(to - from) * 4);
  }

  const MemoTextUnits& units_;
  const int64_t line_;
  const WordRule rule_;
  const int64_t length_;
  int64_t piece_start_ = 0;
  std::vector<Kind> kinds_;
};

}  // namespace

MemoCaret::Position NextWordStart(const MemoTextUnits& units, MemoCaret::Position from, WordRule rule) {
  LineKinds kinds(units, from.line, rule);
  int64_t at = std::min(from.column, kinds.length());
  if (at == kinds.length()) {
    const MemoCaret::Position end = units.End();
    // On the last line there is no next start, so the caret stays at the line's end.
    return from.line < end.line ? MemoCaret::Position{from.line + 1, 0} : MemoCaret::Position{from.line, at};
  }
  const Kind first = kinds.At(at);
  // From a blank only the blanks are passed. In "foo, bar" from column 0, kQtText stops at the
  // comma, 3, and then at 5; kEditControl takes "foo," as one word and goes to 5 at once.
  if (first != Kind::kBlank) {
    while (at < kinds.length() && kinds.At(at) == first) ++at;
  }
  while (at < kinds.length() && kinds.At(at) == Kind::kBlank) ++at;
  return {from.line, at};
}

// Goes the other way round from NextWordStart, blanks first and then one run: in "foo, bar" with
// kQtText, the stops from column 8 are 5, 3 and 0.
MemoCaret::Position PreviousWordStart(const MemoTextUnits& units, MemoCaret::Position from, WordRule rule) {
  LineKinds kinds(units, from.line, rule);
  int64_t at = std::min(from.column, kinds.length());
  if (at == 0) {
    return from.line > 0 ? MemoCaret::Position{from.line - 1, units.LineLength(from.line - 1)} : from;
  }
  while (at > 0 && kinds.At(at - 1) == Kind::kBlank) --at;
  // Only blanks lay before the caret; without this return the next line would ask for column -1.
  if (at == 0) return {from.line, 0};
  const Kind word = kinds.At(at - 1);
  while (at > 0 && kinds.At(at - 1) == word) --at;
  return {from.line, at};
}

}  // namespace morvane
