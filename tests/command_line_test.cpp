// SPDX-License-Identifier: MIT
// The one command-line parser of both programs, by its GNU rules, with a
// table of options of both kinds of value and another reader's options.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"

namespace morvane {
namespace {

enum : int { kKeep, kOutput, kPoll, kHelp, kProgress };
using Value = OptionSpec::Value;
constexpr OptionSpec kTable[] = {
    {kKeep, 'k', "keep-going"},
    {kOutput, 'o', "output-dir", Value::kRequired, "a folder"},
    {kPoll, '\0', "poll", Value::kOptional},
    {kHelp, 'h', "help"},
    {kProgress, '\0', "progress"},
};

// What a parse gave, as one line: each option as id[=value], "|", the
// operands, then the refusal and "/?".
std::string Shown(const GivenArguments& given) {
  std::string shown;
  for (const GivenOption& option : given.options) {
    shown += std::to_string(option.id) + (option.has_value ? "=" + option.value : "") + " ";
  }
  shown += "|";
  for (const std::string& operand : given.operands) shown += " " + operand;
  if (!given.refusal.empty()) shown += " ! " + given.refusal;
  if (given.slash_question) shown += " [help]";
  return shown;
}

TEST(CommandLine, TakesArgumentsAsGnuToolsDo) {
  const struct {
    std::vector<std::string> arguments;
    std::string shown;
  } cases[] = {
      {{}, "|"},
      {{"a", "-k", "b"}, "0 | a b"},
      {{"-ko", "out", "a"}, "0 1=out | a"},
      {{"-koout"}, "0 1=out |"},
      {{"--output-dir=out"}, "1=out |"},
      {{"--output-dir", "-k"}, "1=-k |"},
      {{"--out", "x"}, "1=x |"},
      {{"--poll"}, "2 |"},
      {{"--poll=2"}, "2=2 |"},
      {{"--poll", "2"}, "2 | 2"},
      {{"--p"}, "| ! unrecognized option \"--p\""},  // poll or progress
      {{"--pr"}, "4 |"},
      {{"-", "--", "-k", "--help"}, "| - -k --help"},
      {{"-k", "-x", "-h"}, "0 | ! unrecognized option \"-x\""},
      {{"-h", "-x"}, "3 | ! unrecognized option \"-x\""},
      {{"--keep-going=yes"}, "| ! unrecognized option \"--keep-going=yes\""},
      {{"-o"}, "| ! option \"-o\" needs a folder"},
      {{"-ko"}, "0 | ! option \"-ko\" needs a folder"},
      {{"--\x1b[2J"}, "| ! unrecognized option \"--\\033[2J\""},
      {{"/?"}, "| /? [help]"},
      {{"a", "/?", "-x"}, "| a /? ! unrecognized option \"-x\" [help]"},
      {{"--", "/?"}, "| /?"},  // an operand after "--"
  };
  for (const auto& c : cases) {
    std::string shown_arguments;
    for (const std::string& argument : c.arguments) shown_arguments += "[" + argument + "] ";
    SCOPED_TRACE(shown_arguments);
    // With the Windows rule: "/?" before "--" asks for the help.
    EXPECT_EQ(Shown(ParseArguments(c.arguments, kTable, {.slash_question_is_help = true, .foreign = {}})), c.shown);
  }
  // Without the Windows rule "/?" is an operand like any other.
  EXPECT_EQ(Shown(ParseArguments({"/?"}, kTable)), "| /?");
  EXPECT_FALSE(ParseArguments({"/?"}, kTable).slash_question);
}

TEST(CommandLine, AnotherReadersOptionsArePassedOver) {
  // "-style X" and "-reverse" are the window system's.
  const ArgumentRules rules{.slash_question_is_help = false, .foreign = [](const std::vector<std::string>& all, size_t at) -> size_t {
    if (all[at] == "-style") return 2;
    return all[at] == "-reverse" ? 1 : 0;
  }};
  EXPECT_EQ(Shown(ParseArguments({"-style", "fusion", "-k", "-reverse", "a"}, kTable, rules)), "0 | a");
  EXPECT_EQ(Shown(ParseArguments({"-stylex"}, kTable, rules)), "| ! unrecognized option \"-stylex\"");
}

}  // namespace
}  // namespace morvane
