// SPDX-License-Identifier: MIT
// What both windows share beyond the run: the memos' caret and selection,
// the commands held back while a run goes on, the error box's text.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "error_box_text.h"
#include "memo_caret.h"
#include "window_commands.h"

namespace {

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
