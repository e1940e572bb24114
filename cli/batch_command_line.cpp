// SPDX-License-Identifier: MIT
#include "batch_command_line.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "command_conventions.h"
#include "shell_quote.h"

namespace morvane {

namespace {

enum class Option { kKeepGoing, kOutputDir, kDryRun, kUpdate, kSync, kProgress, kNoProgress, kWatch, kRecursive, kPoll, kQuiet, kJson, kHelp, kVersion };

struct OptionName {
  Option option;
  char short_name;  // '\0': none
  std::string_view long_name;
};

constexpr OptionName kOptionNames[] = {
    {Option::kKeepGoing, 'k', "keep-going"}, {Option::kOutputDir, 'o', "output-dir"},
    {Option::kDryRun, 'n', "dry-run"},       {Option::kUpdate, 'u', "update"},
    {Option::kSync, '\0', "sync"},           {Option::kProgress, '\0', "progress"},
    {Option::kNoProgress, '\0', "no-progress"}, {Option::kWatch, 'w', "watch"},
    {Option::kRecursive, 'r', "recursive"},  {Option::kPoll, '\0', "poll"},
    {Option::kQuiet, 'q', "quiet"},
    {Option::kJson, '\0', "json"},
    {Option::kHelp, 'h', "help"},
    {Option::kVersion, 'V', "version"},
};

BatchCommandLine Refused(const std::string& reason) {
  BatchCommandLine refused;
  refused.action = BatchCommandLine::Action::kRefuse;
  refused.refusal = reason;
  return refused;
}

BatchCommandLine Unrecognized(std::string_view argument) {
  return Refused("unrecognized option \"" + PrintableText(argument) + "\"");
}

BatchCommandLine NeedsAFolder(std::string_view argument) {
  return Refused("option \"" + PrintableText(argument) + "\" needs a folder");
}

// The longest interval --poll takes: an hour.
constexpr unsigned kLongestPollMilliseconds = 3'600'000;

// --poll's SECONDS: digits, perhaps with a fraction ("2", "0.5"), from a
// millisecond to an hour; none where it is not such a number.
std::optional<unsigned> PollMilliseconds(std::string_view seconds) {
  const size_t point = seconds.find('.');
  const std::string_view whole = seconds.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : seconds.substr(point + 1);
  const auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction) || whole.size() > 4) return std::nullopt;
  uint64_t milliseconds = 0;
  for (const char digit : whole) milliseconds = milliseconds * 10 + static_cast<uint64_t>(digit - '0');
  milliseconds *= 1000;
  uint64_t scale = 100;
  for (size_t i = 0; i < fraction.size() && i < 3; ++i, scale /= 10) milliseconds += scale * static_cast<uint64_t>(fraction[i] - '0');
  if (milliseconds == 0 || milliseconds > kLongestPollMilliseconds) return std::nullopt;
  return static_cast<unsigned>(milliseconds);
}

// The option a long name names: exactly, or as the only one it begins.
const OptionName* LongOptionNamed(std::string_view name) {
  const OptionName* found = nullptr;
  for (const OptionName& candidate : kOptionNames) {
    if (candidate.long_name == name) return &candidate;
    if (!name.empty() && candidate.long_name.starts_with(name)) {
      if (found != nullptr) return nullptr;  // ambiguous
      found = &candidate;
    }
  }
  return found;
}

const OptionName* ShortOptionNamed(char name) {
  const auto* found = std::find_if(std::begin(kOptionNames), std::end(kOptionNames),
                                   [&](const OptionName& candidate) { return candidate.short_name == name; });
  return found == std::end(kOptionNames) ? nullptr : found;
}

// Sets what an option asks for; a command line that ends here (help,
// version, a refusal) is returned.
std::optional<BatchCommandLine> Apply(Option option, const std::string& folder, BatchArguments& arguments) {
  switch (option) {
    case Option::kKeepGoing: arguments.keep_going = true; break;
    case Option::kOutputDir:
      if (folder.empty()) return Refused("the output folder may not be empty");
      arguments.output_dir = folder;
      break;
    case Option::kDryRun: arguments.dry_run = true; break;
    case Option::kUpdate: arguments.update = true; break;
    case Option::kSync: arguments.sync = true; break;
    case Option::kProgress: arguments.progress = true; break;
    case Option::kNoProgress: arguments.progress = false; break;
    case Option::kWatch: arguments.watch = true; break;
    case Option::kRecursive: arguments.recursive = true; break;
    case Option::kPoll: break;  // its interval is read with it
    case Option::kQuiet: arguments.quiet = true; break;
    case Option::kJson: arguments.json = true; break;
    case Option::kHelp: return BatchCommandLine{BatchCommandLine::Action::kHelp, {}, {}};
    case Option::kVersion: return BatchCommandLine{BatchCommandLine::Action::kVersion, {}, {}};
  }
  return std::nullopt;
}

}  // namespace

BatchCommandLine ParseBatchCommandLine(const std::vector<std::string>& arguments) {
  const auto options_end = std::find(arguments.begin(), arguments.end(), "--");
  if (std::any_of(arguments.begin(), options_end, [](const std::string& argument) { return AsksForHelp(argument); })) {
    return BatchCommandLine{BatchCommandLine::Action::kHelp, {}, {}};
  }
  BatchCommandLine parsed;
  BatchArguments& result = parsed.arguments;
  std::vector<std::string> operands;
  size_t at = 0;
  // The folder of an option that takes one: the rest of its argument, or
  // the next one, whatever it holds.
  const auto folder_after = [&](std::string_view rest) -> std::optional<std::string> {
    if (!rest.empty()) return std::string(rest);
    if (at + 1 >= arguments.size()) return std::nullopt;
    return arguments[++at];
  };
  for (; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    if (argument == "--") {
      operands.insert(operands.end(), arguments.begin() + static_cast<std::ptrdiff_t>(at) + 1, arguments.end());
      break;
    }
    if (argument.size() < 2 || argument[0] != '-') {
      operands.push_back(argument);  // "-" too, as GNU tools take it
      continue;
    }
    std::optional<BatchCommandLine> ended;
    if (argument[1] == '-') {
      const std::string_view text = std::string_view(argument).substr(2);
      const size_t equals = text.find('=');
      const OptionName* named = LongOptionNamed(text.substr(0, equals));
      if (named == nullptr) return Unrecognized(argument);
      std::string folder;
      if (named->option == Option::kOutputDir) {
        const std::optional<std::string> given =
            equals == std::string_view::npos ? folder_after({}) : std::string(text.substr(equals + 1));
        if (!given) return NeedsAFolder(argument);
        folder = *given;
      } else if (named->option == Option::kPoll) {
        result.poll_milliseconds = 0;
        if (equals != std::string_view::npos) {
          result.poll_milliseconds = PollMilliseconds(text.substr(equals + 1));
          if (!result.poll_milliseconds) {
            return Refused("option \"--poll\" takes SECONDS from 0.001 to 3600, not \"" +
                           PrintableText(text.substr(equals + 1)) + "\"");
          }
        }
      } else if (equals != std::string_view::npos) {
        return Unrecognized(argument);  // an option without a folder was given one
      }
      ended = Apply(named->option, folder, result);
    } else {
      for (size_t letter = 1; letter < argument.size() && !ended; ++letter) {
        const OptionName* named = ShortOptionNamed(argument[letter]);
        if (named == nullptr) return Unrecognized(argument);
        std::string folder;
        if (named->option == Option::kOutputDir) {
          const std::optional<std::string> given = folder_after(std::string_view(argument).substr(letter + 1));
          if (!given) return NeedsAFolder(argument);
          folder = *given;
          letter = argument.size();
        }
        ended = Apply(named->option, folder, result);
      }
    }
    if (ended) return *ended;
  }
  for (const std::string& operand : operands) {
    // An empty operand is a script's empty variable, not the current folder.
    if (operand.empty()) return Refused("a folder may not be empty");
    result.directories.push_back(operand);
  }
  if (result.watch && result.dry_run) return Refused("--watch converts files: it cannot be a dry run");
  if (result.poll_milliseconds && !result.watch) return Refused("--poll is a way to watch: it needs --watch");
  return parsed;
}

}  // namespace morvane
