// SPDX-License-Identifier: MIT
// What both windows share beyond the run: the memos' caret, selection and
// viewport, the commands held back while a run goes on, the error box's
// text.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error_box_text.h"
#include "memo_caret.h"
#include "memo_reader_text.h"
#include "memo_store.h"
#include "memo_text_units.h"
#include "memo_viewport.h"
#include "reader_phrases.h"
#include "window_command_line.h"
#include "window_commands.h"

namespace {

using morvane::MemoCaret;
using morvane::MemoStore;

// What both windows tell readers, and when: a phrase at once where none was
// told for a settling time, else when that time is up, with what came
// meanwhile, up to three joined, more as their count and the last one.
TEST(ReaderPhrases, EachSettlingTimeTellsWhatCameMeanwhile) {
  using morvane::kReaderTextSettlesMilliseconds;
  struct Step {
    int64_t at;
    const char* told;                // a phrase told then, or none
    std::optional<int64_t> due_in;   // what Tell returns
    const char* due;                 // or: the window's timer ran out then, telling this
  };
  const int64_t settles = kReaderTextSettlesMilliseconds;
  const std::vector<Step> steps = {
      {1000, "3 \".aqi\" files", 0, nullptr},
      {1000, nullptr, std::nullopt, "3 \".aqi\" files"},
      // (A millisecond more than the settling time left: times are whole
      // milliseconds.)
      {1010, "A.AQI rejected", settles - 10 + 1, nullptr},
      {1020, "B.txt written", std::nullopt, nullptr},
      {1000 + settles, nullptr, std::nullopt, "A.AQI rejected. B.txt written"},
      {1000 + settles + 5, "C.txt written", settles - 5 + 1, nullptr},
      {1000 + settles + 6, "D.txt written", std::nullopt, nullptr},
      {1000 + settles + 7, "E.txt written", std::nullopt, nullptr},
      {1000 + settles + 8, "5/5  done. No errors found", std::nullopt, nullptr},
      {1000 + 2 * settles, nullptr, std::nullopt, "3 more files, then 5/5  done. No errors found"},
      // Long after: at once again.
      {5000, "F.txt written", 0, nullptr},
      {5000, nullptr, std::nullopt, "F.txt written"},
  };
  morvane::ReaderPhrases phrases;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    if (step.told != nullptr) {
      EXPECT_EQ(phrases.Tell(step.told, step.at), step.due_in);
    } else {
      EXPECT_EQ(phrases.TakeDue(step.at), step.due);
    }
  }
}

// The window that cannot work in its folder says why, as the batch tool
// says why it cannot open one.
TEST(WindowFolder, AFolderThatCannotBeOpenedIsToldWithTheReason) {
  EXPECT_NO_THROW(morvane::OpenWindowFolder(""));
  EXPECT_NO_THROW(morvane::OpenWindowFolder("."));
  try {
    morvane::OpenWindowFolder("no-such-folder-here");
    ADD_FAILURE() << "a missing folder opened";
  } catch (const morvane::Failure& failure) {
    EXPECT_STREQ(failure.what(), "cannot work in 'no-such-folder-here': File not found");
  }
}

TEST(ErrorBoxText, AddsAFullStopOnlyAfterCharactersAboveIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"Disk full", "Disk full."},
      {"ends.", "ends."},
      {"ends with a blank ", "ends with a blank "},
      {"I/O error 5", "I/O error 5."},  // '5' is above '.'
      {"dash-", "dash-"},               // '-' is 45
      {"slash/", "slash/."},            // '/' is 47
      {"", ""},
  };
  for (const auto& [message, shown] : cases) EXPECT_EQ(morvane::ErrorBoxText(message), shown) << message;
}

// Columns as a memo of two-byte characters would make them: every column
// two bytes wide in the text and 10 pixels on screen, a "w" 20.
class TwoByteColumns : public morvane::MemoColumns {
 public:
  explicit TwoByteColumns(const MemoStore& store) : store_(store) {}
  int64_t LineLength(int64_t line) const override {
    return line < store_.LineCount() ? static_cast<int64_t>(store_.LineSpan(line).length / 2) : 0;
  }
  uint64_t BytesBefore(int64_t, int64_t column) const override { return 2 * static_cast<uint64_t>(column); }
  int Width(int64_t line, int64_t from, int64_t count) const override {
    const MemoStore::Span span = store_.LineSpan(line);
    const std::string bytes = store_.Read(span.start, span.length);
    int width = 0;
    for (int64_t column = from; column < std::min(from + count, LineLength(line)); ++column) {
      width += bytes[static_cast<size_t>(2 * column)] == 'w' ? 20 : 10;
    }
    return width;
  }

 private:
  const MemoStore& store_;
};

TEST(MemoViewport, PointsKeysScrollingAndTheSelectionInColumnsOfTheMemosOwn) {
  using morvane::MemoViewport;
  using morvane::NavigationKey;
  using Position = MemoViewport::Position;
  MemoStore store;
  std::string text;
  for (int line = 0; line < 100; ++line) text += (line == 3 ? std::string(400, 'a') : "ww" + std::string(10, 'a')) + "\r\n";
  store.Append(text);
  const TwoByteColumns columns(store);
  MemoViewport view(store, columns, morvane::WordRule::kQtText);
  // 10 rows of 10 pixels, 10 columns of "x" (10 pixels) between the margins.
  view.SetMetrics({104, 102, 10, 10, 4});
  EXPECT_EQ(view.VisibleRows(), 10);
  EXPECT_EQ(view.VisibleColumns(), 10);

  // A point falls between the two characters nearest to it: past the
  // middle of the 20-pixel "w" (x = 12) is after it, and past the middle of
  // the "a" after it (x = 27) after that.
  const struct {
    int x, y;
    Position expected;
  } points[] = {
      {0, 0, {0, 0}},   {11, 2, {0, 0}},  {12, 2, {0, 1}},  {26, 25, {2, 1}},
      {27, 25, {2, 2}}, {500, 15, {1, 6}}, {5, 5000, {99, 0}},
  };
  for (const auto& [x, y, expected] : points) EXPECT_EQ(view.PositionAt({x, y}), expected) << x << "," << y;
  // A reader asks for the character whose box holds the point: the whole
  // "w" from x = 2 to 21, the "a" after it from 22.
  const struct {
    int x, y;
    Position expected;
  } characters[] = {
      {0, 0, {0, 0}},  {12, 2, {0, 0}},  {21, 2, {0, 0}},   {22, 2, {0, 1}},
      {31, 2, {0, 1}}, {32, 2, {0, 2}}, {500, 15, {1, 6}}, {5, 5000, {99, 0}},
  };
  for (const auto& [x, y, expected] : characters) EXPECT_EQ(view.CharacterAt({x, y}), expected) << x << "," << y;
  EXPECT_EQ(view.XOfColumn(0, 2), 2 + 20 + 10);

  // The view follows the caret down and sideways, and scrolls no further
  // than the text.
  view.MoveCaret({3, 0}, false);
  view.PressKey(NavigationKey::kEnd, false, false);
  EXPECT_EQ(view.caret().caret(), (Position{3, 200}));
  EXPECT_EQ(view.first_column(), 200 - 10 + 1);
  view.PressKey(NavigationKey::kHome, false, false);
  EXPECT_EQ(view.first_column(), 0);
  view.PressKey(NavigationKey::kEnd, true, false);
  EXPECT_EQ(view.caret().caret(), (Position{99, 6}));
  EXPECT_EQ(view.first_line(), 90);
  view.ScrollLines(50);
  EXPECT_EQ(view.first_line(), 90);
  view.ScrollColumns(-1000);
  EXPECT_EQ(view.first_column(), 0);
  view.ScrollColumns(10000);
  EXPECT_EQ(view.first_column(), view.LastFirstColumn());

  // The selection from the middle of one line into the next: its rows in
  // pixels, a blank's width past the first line's end, and its bytes (line
  // end included) as the copy limit counts them.
  view.ScrollColumns(-10000);
  view.MoveCaret({94, 1}, false);
  view.PressKey(NavigationKey::kDown, false, true);
  view.PressKey(NavigationKey::kLeft, false, true);
  EXPECT_EQ(view.caret().from(), (Position{94, 1}));
  EXPECT_EQ(view.caret().to(), (Position{95, 0}));
  const auto first_row = view.SelectionInRow(94);
  ASSERT_TRUE(first_row.has_value());
  EXPECT_EQ(first_row->left, 2 + 20);
  EXPECT_EQ(first_row->right, 2 + 20 + 50 + 4);
  const auto second_row = view.SelectionInRow(95);
  ASSERT_TRUE(second_row.has_value());
  EXPECT_EQ(second_row->right - second_row->left, 0);
  EXPECT_FALSE(view.SelectionInRow(96).has_value());
  EXPECT_EQ(view.SelectedBytes(), 2 * 5 + 2u);
  std::vector<std::pair<int64_t, int64_t>> lines;
  view.ForEachSelectedLine([&](const MemoViewport::ColumnSpan& selected) {
    lines.push_back({selected.line * 1000 + selected.start, selected.end});
  });
  EXPECT_EQ(lines, (std::vector<std::pair<int64_t, int64_t>>{{94001, 6}, {95000, 0}}));
  view.SelectAll();
  EXPECT_EQ(view.SelectedBytes(), store.size() - 2);  // the last line end ends no selected line
  EXPECT_TRUE(view.SelectionFitsCopyLimit());
  view.Reset();
  EXPECT_FALSE(view.caret().HasSelection());
  EXPECT_EQ(view.first_line(), 0);
}

// Columns as the native memo makes them: a byte each.
class ByteColumns : public morvane::MemoColumns {
 public:
  explicit ByteColumns(const MemoStore& store) : store_(store) {}
  int64_t LineLength(int64_t line) const override {
    return line < store_.LineCount() ? static_cast<int64_t>(store_.LineSpan(line).length) : 0;
  }
  uint64_t BytesBefore(int64_t, int64_t column) const override { return static_cast<uint64_t>(column); }
  int Width(int64_t, int64_t, int64_t count) const override { return static_cast<int>(count); }

 private:
  const MemoStore& store_;
};

// Ctrl+Right and Ctrl+Left move by words as each window's toolkit does
// (Shift keeps the anchor), over line ends, and through a line far longer
// than the piece a move reads at once.
TEST(MemoViewport, ControlLeftAndRightMoveByWordsAsEachToolkitDoes) {
  using morvane::MemoViewport;
  using morvane::NavigationKey;
  using morvane::WordRule;
  using Position = MemoViewport::Position;
  MemoStore store;
  const int64_t long_word = 200000;
  store.Append("LONG,I,20abc,north wind\r\n  x,y\r\n" + std::string(long_word, 'a') + " b\r\n");
  const ByteColumns columns(store);
  const struct {
    WordRule rule;
    Position from;
    NavigationKey key;
    Position to;
  } cases[] = {
      {WordRule::kQtText, {0, 1}, NavigationKey::kRight, {0, 4}},     // "LONG"
      {WordRule::kQtText, {0, 4}, NavigationKey::kRight, {0, 5}},     // ","
      {WordRule::kQtText, {0, 13}, NavigationKey::kRight, {0, 19}},   // "north " and its blank
      {WordRule::kQtText, {0, 19}, NavigationKey::kRight, {0, 23}},   // "wind", to the line's end
      {WordRule::kQtText, {0, 23}, NavigationKey::kRight, {1, 0}},    // the next line
      {WordRule::kQtText, {1, 0}, NavigationKey::kRight, {1, 2}},     // blanks alone
      {WordRule::kQtText, {0, 23}, NavigationKey::kLeft, {0, 19}},    // "wind"
      {WordRule::kQtText, {0, 19}, NavigationKey::kLeft, {0, 13}},    // "north"
      {WordRule::kQtText, {0, 13}, NavigationKey::kLeft, {0, 12}},    // ","
      {WordRule::kQtText, {0, 0}, NavigationKey::kLeft, {0, 0}},      // the text's start
      {WordRule::kQtText, {1, 0}, NavigationKey::kLeft, {0, 23}},     // the line before's end
      {WordRule::kQtText, {1, 2}, NavigationKey::kLeft, {1, 0}},
      {WordRule::kEditControl, {0, 1}, NavigationKey::kRight, {0, 19}},  // punctuation is in the word
      {WordRule::kEditControl, {0, 19}, NavigationKey::kRight, {0, 23}},
      {WordRule::kEditControl, {0, 23}, NavigationKey::kLeft, {0, 19}},
      {WordRule::kEditControl, {0, 19}, NavigationKey::kLeft, {0, 0}},
      {WordRule::kEditControl, {1, 4}, NavigationKey::kLeft, {1, 2}},
      {WordRule::kQtText, {2, 0}, NavigationKey::kRight, {2, long_word + 1}},
      {WordRule::kEditControl, {2, long_word + 1}, NavigationKey::kLeft, {2, 0}},
      {WordRule::kQtText, {2, long_word + 2}, NavigationKey::kRight, {2, long_word + 2}},  // the text's end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.rule == WordRule::kQtText ? "Qt" : "EDIT") << " from " << c.from.line
                                    << "," << c.from.column);
    MemoViewport view(store, columns, c.rule);
    view.SetMetrics({104, 102, 10, 10, 4});
    for (const bool extend : {false, true}) {
      view.MoveCaret(c.from, false);
      view.PressKey(c.key, true, extend);
      EXPECT_EQ(view.caret().caret(), c.to);
      EXPECT_EQ(view.caret().HasSelection(), extend && !(c.from == c.to));
      if (extend) {
        EXPECT_EQ(view.caret().from(), std::min(c.from, c.to));
      }
    }
  }
}

// Offsets in the whole text, lines joined by one line end: the same from
// the line index (every byte a character) as from counting the columns
// (two-byte characters), over more lines than one counted block.
TEST(MemoReaderText, OffsetsArePlacesInTheWholeTextWhateverIsInView) {
  using Position = morvane::MemoReaderText::Position;
  const struct {
    const char* what;
    std::string unit;  // one column's bytes
    bool columns_are_bytes;
  } cases[] = {{"every byte a character", "x", true}, {"ASCII text, columns counted", "x", false},
               {"two-byte characters, counted", "\xC3\xA9", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoStore store;
    std::vector<int64_t> lengths;
    for (int line = 0; line < 2500; ++line) {
      const int length = line % 7;
      lengths.push_back(length);
      std::string text;
      for (int column = 0; column < length; ++column) text += c.unit;
      store.Append(text + "\r\n");
    }
    store.Append(c.unit + c.unit);  // a last line without its line end
    lengths.push_back(2);
    ByteColumns bytes(store);
    TwoByteColumns pairs(store);
    const morvane::MemoColumns& columns = c.unit.size() == 1 ? static_cast<const morvane::MemoColumns&>(bytes) : pairs;
    morvane::MemoReaderText text(store, columns, c.columns_are_bytes);
    int64_t offset = 0;
    for (int64_t line = 0; line < static_cast<int64_t>(lengths.size()); line += 97) {
      int64_t expected = 0;
      for (int64_t before = 0; before < line; ++before) expected += lengths[static_cast<size_t>(before)] + 1;
      offset = expected;
      EXPECT_EQ(text.LineStart(line), expected) << line;
      EXPECT_EQ(text.OffsetOf({line, 1}), expected + std::min<int64_t>(1, lengths[static_cast<size_t>(line)]));
      EXPECT_EQ(text.PositionOf(expected), (Position{line, 0})) << line;
    }
    int64_t total = static_cast<int64_t>(lengths.size()) - 1;
    for (const int64_t length : lengths) total += length;
    EXPECT_EQ(text.Length(), total);
    EXPECT_EQ(text.PositionOf(total + 100), (Position{2500, 2})) << "kept within the text";
    EXPECT_EQ(text.PositionOf(-5), (Position{0, 0}));
    EXPECT_EQ(text.LineEnd(2500), total);
    EXPECT_EQ(text.LineEnd(0), 1) << "an empty first line, its line end";
    EXPECT_GT(offset, 0);
  }
}

TEST(MemoTextUnits, PointsAndRangesMoveByCharactersLinesAndTheDocumentWithinTheText) {
  using morvane::TextRange;
  using morvane::TextUnit;
  using Position = morvane::MemoTextUnits::Position;
  MemoStore store;
  store.Append("ab\r\n\r\ncde\r\n");  // lines "ab", "" and "cde"
  const ByteColumns columns(store);
  const morvane::MemoTextUnits units(store, columns);
  const Position end{2, 3};
  ASSERT_EQ(units.End(), end);

  const struct {
    Position from;
    TextUnit unit;
    int64_t count;
    Position to;
    int64_t moved;
  } points[] = {
      {{0, 2}, TextUnit::kCharacter, 1, {1, 0}, 1},      // a line end is one character
      {{0, 0}, TextUnit::kCharacter, 3, {1, 0}, 3},
      {{0, 0}, TextUnit::kCharacter, 100, end, 7},       // stops at the end
      {{2, 0}, TextUnit::kCharacter, -1, {1, 0}, -1},
      {{2, 1}, TextUnit::kCharacter, -100, {0, 0}, -5},
      {{0, 1}, TextUnit::kLine, 1, {1, 0}, 1},
      {{0, 1}, TextUnit::kLine, 5, end, 3},              // the last line's start, then the end
      {{2, 1}, TextUnit::kLine, -1, {2, 0}, -1},         // its own line's start first
      {{2, 1}, TextUnit::kLine, -2, {1, 0}, -2},
      {{2, 1}, TextUnit::kLine, -9, {0, 0}, -3},
      {{0, 0}, TextUnit::kLine, -1, {0, 0}, 0},
      {{1, 0}, TextUnit::kDocument, 1, end, 1},
      {end, TextUnit::kDocument, 1, end, 0},
      {end, TextUnit::kDocument, -1, {0, 0}, -1},
      {{7, 9}, TextUnit::kCharacter, -1, {2, 2}, -1},    // a point past the text is its end
  };
  for (const auto& [from, unit, count, to, moved] : points) {
    Position point = from;
    EXPECT_EQ(units.MovePoint(point, unit, count), moved) << from.line << ":" << from.column << " by " << count;
    EXPECT_EQ(point, to) << from.line << ":" << from.column << " by " << count;
  }

  EXPECT_EQ(units.Enclosing({2, 1}, TextUnit::kLine), (TextRange{{2, 0}, end}));
  EXPECT_EQ(units.Enclosing({0, 1}, TextUnit::kLine), (TextRange{{0, 0}, {1, 0}}));  // its line end included
  EXPECT_EQ(units.Enclosing({0, 2}, TextUnit::kCharacter), (TextRange{{0, 2}, {1, 0}}));
  EXPECT_TRUE(units.Enclosing(end, TextUnit::kCharacter).empty());

  // A line steps to the next line, and stays on the last.
  TextRange line{{0, 0}, {1, 0}};
  EXPECT_EQ(units.MoveRange(line, TextUnit::kLine, 1), 1);
  EXPECT_EQ(line, (TextRange{{1, 0}, {2, 0}}));
  EXPECT_EQ(units.MoveRange(line, TextUnit::kLine, 1), 1);
  EXPECT_EQ(line, (TextRange{{2, 0}, end}));
  EXPECT_EQ(units.MoveRange(line, TextUnit::kLine, 1), 0);
  EXPECT_EQ(line, (TextRange{{2, 0}, end}));
  // A part of a line moved by a line becomes the whole next one.
  TextRange part{{0, 1}, {0, 2}};
  EXPECT_EQ(units.MoveRange(part, TextUnit::kLine, 2), 2);
  EXPECT_EQ(part, (TextRange{{2, 0}, end}));
  TextRange character{{0, 1}, {0, 2}};
  EXPECT_EQ(units.MoveRange(character, TextUnit::kCharacter, -1), -1);
  EXPECT_EQ(character, (TextRange{{0, 0}, {0, 1}}));
  TextRange point{{0, 1}, {0, 1}};
  EXPECT_EQ(units.MoveRange(point, TextUnit::kCharacter, 2), 2);
  EXPECT_EQ(point, (TextRange{{1, 0}, {1, 0}}));
  // An end moved past the other takes it along.
  TextRange crossing{{0, 1}, {0, 2}};
  EXPECT_EQ(units.MoveEndpoint(crossing, false, TextUnit::kCharacter, 5), 5);
  EXPECT_EQ(crossing, (TextRange{{2, 2}, {2, 2}}));
  EXPECT_EQ(units.MoveEndpoint(crossing, true, TextUnit::kLine, -1), -1);
  EXPECT_EQ(crossing, (TextRange{{2, 0}, {2, 0}}));

  // The bytes, line ends as held, up to a limit; the last line end ends no
  // line of the text.
  EXPECT_EQ(units.Bytes(units.Document(), 100), "ab\r\n\r\ncde");
  EXPECT_EQ(units.Bytes(units.Document(), 3), "ab\r");
  EXPECT_EQ(units.ByteLength({{0, 0}, {1, 0}}), 4u);
  EXPECT_EQ(units.Bytes({{1, 0}, {2, 2}}, 100), "\r\ncd");

  // A long line is crossed in one step, however many characters.
  MemoStore long_store;
  long_store.Append(std::string(20'000'000, 'x') + "\r\nz");
  const ByteColumns long_columns(long_store);
  const morvane::MemoTextUnits long_units(long_store, long_columns);
  Position far{0, 0};
  EXPECT_EQ(long_units.MovePoint(far, TextUnit::kCharacter, 20'000'001), 20'000'001);
  EXPECT_EQ(far, (Position{1, 0}));
  EXPECT_EQ(long_units.Bytes({{0, 19'999'999}, {1, 1}}, 10), "x\r\nz");
}

TEST(MemoCaret, KeysMoveWithinTheTextAndShiftSelects) {
  const std::vector<int64_t> lengths = {5, 0, 12, 3};
  MemoCaret caret([&] { return static_cast<int64_t>(lengths.size()); },
                  [&](int64_t line) { return line >= 0 && line < 4 ? lengths[static_cast<size_t>(line)] : 0; });
  using Step = MemoCaret::Step;
  using Position = MemoCaret::Position;
  const struct {
    Step step;
    bool extend;
    Position expected;
  } steps[] = {
      {Step::kLeft, false, {0, 0}},        // nowhere to go
      {Step::kLineEnd, false, {0, 5}},
      {Step::kRight, false, {1, 0}},       // over the line end
      {Step::kDown, false, {2, 0}},
      {Step::kLineEnd, true, {2, 12}},
      {Step::kDown, true, {3, 3}},         // kept within the shorter line
      {Step::kUp, true, {2, 12}},          // back at the column it came from
      {Step::kUp, true, {1, 0}},           // through an empty line
      {Step::kDown, true, {2, 12}},        // and back to that column again
      {Step::kDown, true, {3, 3}},
      {Step::kLeft, true, {3, 2}},
      {Step::kPageDown, true, {3, 2}},     // past the end: the last line
      {Step::kPageUp, false, {1, 0}},      // kept within the empty line
      {Step::kLeft, false, {0, 5}},        // back over the line end
      {Step::kTextEnd, false, {3, 3}},
      {Step::kTextStart, true, {0, 0}},
  };
  for (const auto& [step, extend, expected] : steps) {
    caret.Move(step, 2, extend);
    EXPECT_EQ(caret.caret(), expected) << static_cast<int>(step);
  }
  EXPECT_TRUE(caret.HasSelection());
  EXPECT_EQ(caret.from(), (Position{0, 0}));
  EXPECT_EQ(caret.to(), (Position{3, 3}));
  caret.MoveTo({9, 99}, false);
  EXPECT_EQ(caret.caret(), (Position{3, 3}));
  EXPECT_FALSE(caret.HasSelection());
  caret.SelectAll();
  EXPECT_EQ(caret.from(), (Position{0, 0}));
  EXPECT_EQ(caret.to(), (Position{3, 3}));
}

TEST(MemoCaret, AnEmptyMemoKeepsTheCaretAtTheStart) {
  MemoCaret caret([] { return int64_t{0}; }, [](int64_t) { return int64_t{0}; });
  for (const auto step : {MemoCaret::Step::kRight, MemoCaret::Step::kDown, MemoCaret::Step::kTextEnd}) {
    caret.Move(step, 10, true);
    EXPECT_EQ(caret.caret(), (MemoCaret::Position{0, 0}));
  }
}

TEST(WindowCommands, CommandsChosenDuringOneWaitInOrderOnceAndAFailureDropsThem) {
  using Command = morvane::WindowCommands::Command;
  std::vector<std::string> done;
  bool fail_next_convert = false;
  morvane::WindowCommands* self = nullptr;
  morvane::WindowCommands commands([&](Command command) {
    done.push_back(command == Command::kConvert ? "convert" : "show");
    if (done.size() == 1) {  // chosen while the first run goes on
      self->Choose(Command::kConvert);
      self->Choose(Command::kShowFiles);
      self->Choose(Command::kConvert);
      EXPECT_EQ(done.size(), 1u) << "nothing runs inside the run";
    }
    if (command == Command::kConvert && fail_next_convert) return false;
    return true;
  });
  self = &commands;
  commands.Choose(Command::kConvert);
  EXPECT_EQ(done, (std::vector<std::string>{"convert", "convert", "show"}));
  EXPECT_FALSE(commands.busy());

  // A failure drops what waits; Stop ends the carrying out between commands.
  done.clear();
  fail_next_convert = true;
  commands.Choose(Command::kConvert);
  EXPECT_EQ(done, (std::vector<std::string>{"convert"}));
  commands.Stop();
  commands.Choose(Command::kShowFiles);
  EXPECT_EQ(done.size(), 1u);
}

}  // namespace
