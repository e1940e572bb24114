// SPDX-License-Identifier: MIT
#pragma once

// Command lines as GNU tools take them, for both programs, each with its
// table of options: options anywhere among the operands, short ones
// bundled ("-kn"), a value joined or next ("-oDIR", "-o DIR",
// "--output-dir=DIR"), an optional value only joined ("--poll=2"), a long
// option by any prefix that names only it, and "--" ending the options. On
// Windows "/?" anywhere before "--" asks for the help.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// An option a program takes, as its table names it.
struct OptionSpec {
  int id;
  char short_name;             // '\0': none
  std::string_view long_name;  // empty: none
  enum class Value { kNone, kRequired, kOptional };
  Value value = Value::kNone;
  std::string_view value_name = {};  // what a missing value is called: "a folder"
};

// An option as given, with its value, if any.
struct GivenOption {
  int id;
  std::string as_given;  // the argument that named it
  bool has_value = false;
  std::string value;
};

struct GivenArguments {
  std::vector<GivenOption> options;  // in the order given
  std::vector<std::string> operands;
  // Why the command line is refused, naming the argument as it was given
  // (printable); empty where it is not. The options given after that
  // argument are not read: the caller reads those before it, in order, and
  // then refuses.
  std::string refusal;
  bool slash_question = false;  // "/?" was given before "--", where it asks for the help
};

struct ArgumentRules {
  bool slash_question_is_help = false;
  // How many arguments from `at` are another reader's (a window system's own
  // options), passed over; none where absent.
  std::function<size_t(const std::vector<std::string>& arguments, size_t at)> foreign;
};

GivenArguments ParseArguments(const std::vector<std::string>& arguments, std::span<const OptionSpec> options,
                              const ArgumentRules& rules = {});

}  // namespace morvane
