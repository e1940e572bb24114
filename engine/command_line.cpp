// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <algorithm>

#include "shell_quote.h"

namespace morvane {

namespace {

// The option a long name names: exactly, or as the only one it begins.
const OptionSpec* LongOptionNamed(std::span<const OptionSpec> options, std::string_view name) {
  const OptionSpec* found = nullptr;
  for (const OptionSpec& candidate : options) {
    if (candidate.long_name.empty()) continue;
    // An exact name wins at once, even after a longer name that it begins has been found, so an
    // option whose name begins another's can still be given.
    if (candidate.long_name == name) return &candidate;
    if (!name.empty() && candidate.long_name.starts_with(name)) {
      // The caller sees the same null as for an unknown name, so an ambiguous prefix is refused as
      // unrecognized.
      if (found != nullptr) return nullptr;  // ambiguous
      found = &candidate;
    }
  }
  return found;
}

const OptionSpec* ShortOptionNamed(std::span<const OptionSpec> options, char name) {
  const auto found = std::find_if(options.begin(), options.end(),
                                  [&](const OptionSpec& candidate) { return candidate.short_name == name; });
  return found == options.end() ? nullptr : &*found;
}

std::string Unrecognized(std::string_view argument) {
  return "unrecognized option \"" + PrintableText(argument) + "\"";
}

std::string NeedsAValue(std::string_view argument, const OptionSpec& option) {
  return "option \"" + PrintableText(argument) + "\" needs " + std::string(option.value_name);
}

}  // namespace

// Walks the arguments once with `at`, which moves on past whatever an option or `rules.foreign`
// takes. On a refusal it returns at once, with the options and operands read so far still in the
// result.
GivenArguments ParseArguments(const std::vector<std::string>& arguments, std::span<const OptionSpec> options,
                              const ArgumentRules& rules) {
  GivenArguments given;
  const auto options_end = std::find(arguments.begin(), arguments.end(), "--");
  given.slash_question =
      rules.slash_question_is_help && std::find(arguments.begin(), options_end, "/?") != options_end;
  size_t at = 0;
  // The value of an option that needs one: `joined` to it where that is
  // not empty, else the next argument, whatever it holds.
  const auto take_value = [&](GivenOption& option, std::string_view joined) {
    if (!joined.empty()) {
      option.value = std::string(joined);
    } else if (at + 1 < arguments.size()) {
      // Moving `at` here keeps the outer loop from reading the value again as an argument of its
      // own. A value that looks like an option, even "--", is taken as it stands.
      option.value = arguments[++at];
    } else {
      return false;
    }
    option.has_value = true;
    return true;
  };
  for (; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    if (argument == "--") {
      given.operands.insert(given.operands.end(), arguments.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                            arguments.end());
      break;
    }
    if (argument.size() < 2 || argument[0] != '-') {
      given.operands.push_back(argument);  // "-" too, as GNU tools take it
      continue;
    }
    if (rules.foreign) {
      if (const size_t taken = rules.foreign(arguments, at); taken > 0) {
        // The loop's own step adds the last one: with 2 taken at 3, `at` becomes 4 here and 5 on
        // the next turn.
        at += taken - 1;
        continue;
      }
    }
    if (argument[1] == '-') {
      const std::string_view text = std::string_view(argument).substr(2);
      const size_t equals = text.find('=');
      // Without "=", `equals` is npos and the substr gives the whole text.
      const OptionSpec* named = LongOptionNamed(options, text.substr(0, equals));
      // An option without a value given one is no option of the table.
      if (named == nullptr || (equals != std::string_view::npos && named->value == OptionSpec::Value::kNone)) {
        given.refusal = Unrecognized(argument);
        return given;
      }
      GivenOption option{named->id, argument, false, {}};
      // "--name=" counts as a value given, an empty one, and does not reach for the next argument.
      if (equals != std::string_view::npos) {
        option.has_value = true;
        option.value = std::string(text.substr(equals + 1));
      } else if (named->value == OptionSpec::Value::kRequired && !take_value(option, {})) {
        given.refusal = NeedsAValue(argument, *named);
        return given;
      }
      given.options.push_back(std::move(option));
      continue;
    }
    // With k taking no value and o needing one, "-koDIR" records k, then o with "DIR", and stops.
    // Where o ends the argument, nothing is joined and the next argument is its value.
    for (size_t letter = 1; letter < argument.size(); ++letter) {
      const OptionSpec* named = ShortOptionNamed(options, argument[letter]);
      if (named == nullptr) {
        given.refusal = Unrecognized(argument);
        return given;
      }
      GivenOption option{named->id, argument, false, {}};
      const bool needs_value = named->value == OptionSpec::Value::kRequired;
      // Its value is the rest of the argument, or the next one.
      if (needs_value && !take_value(option, std::string_view(argument).substr(letter + 1))) {
        given.refusal = NeedsAValue(argument, *named);
        return given;
      }
      given.options.push_back(std::move(option));
      // The rest of the argument, if any, was the value, so its letters must not be read as
      // options. An optional value is not looked for here: the letters after such an option are
      // read as further options.
      if (needs_value) break;
    }
  }
  return given;
}

}  // namespace morvane
