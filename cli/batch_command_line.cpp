// SPDX-License-Identifier: MIT
#include "batch_command_line.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "command_conventions.h"
#include "command_line.h"
#include "shell_quote.h"

namespace morvane {

namespace {

// `ParseArguments` hands these ids back in `GivenOption::id`, and `Apply` switches on them: a new
// option needs an id here, a row in `kOptions` and a case there.
enum Option : int { kKeepGoing, kOutputDir, kDryRun, kUpdate, kSync, kProgress, kNoProgress, kWatch, kRecursive, kPoll, kQuiet, kJson, kHelp, kVersion };

using Value = OptionSpec::Value;
// A '\0' in the second column stands for an option without a short letter.
constexpr OptionSpec kOptions[] = {
    {kKeepGoing, 'k', "keep-going"},
    {kOutputDir, 'o', "output-dir", Value::kRequired, "a folder"},
    {kDryRun, 'n', "dry-run"},
    {kUpdate, 'u', "update"},
    {kSync, '\0', "sync"},
    {kProgress, '\0', "progress"},
    {kNoProgress, '\0', "no-progress"},
    {kWatch, 'w', "watch"},
    {kRecursive, 'r', "recursive"},
    {kPoll, '\0', "poll", Value::kOptional},
    {kQuiet, 'q', "quiet"},
    {kJson, '\0', "json"},
    {kHelp, 'h', "help"},
    {kVersion, 'V', "version"},
};

// The reason is shown to the user as it stands, so text taken from the command line has to go
// through `PrintableText` first. The arguments keep their defaults.
BatchCommandLine Refused(const std::string& reason) {
  BatchCommandLine refused;
  refused.action = BatchCommandLine::Action::kRefuse;
  refused.refusal = reason;
  return refused;
}

// The longest interval --poll takes: an hour.
constexpr unsigned kLongestPollMilliseconds = 3'600'000;

// --poll's SECONDS: digits, perhaps with a fraction ("2", "0.5"), from a
// millisecond to an hour; none where it is not such a number.
std::optional<unsigned> PollMilliseconds(std::string_view seconds) {
  const size_t point = seconds.find('.');
  // Without a point, `point` is npos and `substr` takes the whole text: "2" gives whole "2" and an
  // empty fraction.
  const std::string_view whole = seconds.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : seconds.substr(point + 1);
  const auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // `digits` holds for an empty text, so "2." and ".5" pass, while "" and "." are refused by the
  // first test. At most four whole digits, leading zeros included, keep the sum below far from
  // overflowing.
  if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction) || whole.size() > 4) return std::nullopt;
  uint64_t milliseconds = 0;
  for (const char digit : whole) milliseconds = milliseconds * 10 + static_cast<uint64_t>(digit - '0');
  milliseconds *= 1000;
  uint64_t scale = 100;
  // Each digit after the point weighs a tenth of the one before: "1.25" gives 1000 + 200 + 50 =
  // 1250. Digits after the third must be digits but add nothing, so "0.0009" comes to 0.
  for (size_t i = 0; i < fraction.size() && i < 3; ++i, scale /= 10) milliseconds += scale * static_cast<uint64_t>(fraction[i] - '0');
  // Zero is refused here because a stored 0 means the default interval. The upper limit is checked
  // with the fraction added: "3600" passes, "3600.5" does not.
  if (milliseconds == 0 || milliseconds > kLongestPollMilliseconds) return std::nullopt;
  return static_cast<unsigned>(milliseconds);
}

// Sets what an option asks for; a command line that ends here (help,
// version, a refusal) is returned.
std::optional<BatchCommandLine> Apply(const GivenOption& option, BatchArguments& arguments) {
  switch (option.id) {
    case kKeepGoing: arguments.keep_going = true; break;
    case kOutputDir:
      // An empty `output_dir` means beside the inputs, so an empty value let through would
      // silently write the outputs there.
      if (option.value.empty()) return Refused("the output folder may not be empty");
      arguments.output_dir = option.value;
      break;
    case kDryRun: arguments.dry_run = true; break;
    case kUpdate: arguments.update = true; break;
    case kSync: arguments.sync = true; break;
    case kProgress: arguments.progress = true; break;
    case kNoProgress: arguments.progress = false; break;
    case kWatch: arguments.watch = true; break;
    case kRecursive: arguments.recursive = true; break;
    case kPoll:
      arguments.poll_milliseconds = option.has_value ? PollMilliseconds(option.value) : 0;
      // Tests whether there is a value, not whether it is zero: a bare "--poll" stores 0 and
      // passes, and only a value that `PollMilliseconds` turned down is refused.
      if (!arguments.poll_milliseconds) {
        return Refused("option \"--poll\" takes SECONDS from 0.001 to 3600, not \"" + PrintableText(option.value) +
                       "\"");
      }
      break;
    case kQuiet: arguments.quiet = true; break;
    case kJson: arguments.json = true; break;
    case kHelp: return BatchCommandLine{BatchCommandLine::Action::kHelp, {}, {}};
    case kVersion: return BatchCommandLine{BatchCommandLine::Action::kVersion, {}, {}};
  }
  return std::nullopt;
}

}  // namespace

// Options are applied first, then the parser's own refusal is looked at, then the operands, then
// the combinations. The first of these to end the parsing decides the answer.
BatchCommandLine ParseBatchCommandLine(const std::vector<std::string>& arguments) {
  const GivenArguments given = ParseArguments(arguments, kOptions, {.slash_question_is_help = SlashQuestionAsksForHelp(), .foreign = {}});
  if (given.slash_question) return BatchCommandLine{BatchCommandLine::Action::kHelp, {}, {}};
  BatchCommandLine parsed;
  BatchArguments& result = parsed.arguments;
  for (const GivenOption& option : given.options) {
    // Runs before `given.refusal` is checked, so a help or version among the options returned is
    // answered even where the parser also refused something.
    if (std::optional<BatchCommandLine> ended = Apply(option, result)) return *ended;
  }
  if (!given.refusal.empty()) return Refused(given.refusal);
  for (const std::string& operand : given.operands) {
    // An empty operand is a script's empty variable, not the current folder.
    if (operand.empty()) return Refused("a folder may not be empty");
    result.directories.push_back(operand);
  }
  // Combinations are checked once everything is applied, so the order of the options does not
  // matter. A bare "--poll" counts as given here too, since its 0 is a value.
  if (result.watch && result.dry_run) return Refused("--watch converts files: it cannot be a dry run");
  if (result.poll_milliseconds && !result.watch) return Refused("--poll is a way to watch: it needs --watch");
  return parsed;
}

}  // namespace morvane
