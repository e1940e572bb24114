// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvane {

// What the batch tool is asked to do with its folders.
struct BatchArguments {
  std::vector<std::string> directories;  // none: the current directory
  std::string output_dir;                // empty: beside the inputs
  bool keep_going = false;
  bool dry_run = false;
  bool quiet = false;
  bool update = false;
  bool sync = false;
  // --progress or --no-progress, the last given; else shown on a terminal
  // unless quiet.
  std::optional<bool> progress;
  bool watch = false;
  // --poll: every watched folder is polled, at this interval; 0 for the
  // default one. None: only where the system's events miss other writers.
  std::optional<unsigned> poll_milliseconds;
  bool recursive = false;  // every folder under each directory
  bool json = false;  // the report as JSON objects, one a line
};

// The batch tool's command line: a run (or a watch) with its arguments,
// the help, the version, or a refusal.
struct BatchCommandLine {
  enum class Action { kConvert, kHelp, kVersion, kRefuse };
  Action action = Action::kConvert;
  BatchArguments arguments;  // kConvert
  std::string refusal;       // kRefuse: what is wrong, as printable text
};

// Parses the arguments after the program's name, as GNU tools take them:
// options anywhere among the operands, short ones bundled ("-kn"), an
// option's folder joined or next ("-oDIR", "-o DIR", "--output-dir=DIR"),
// an optional value only joined ("--poll=0.5"),
// a long option by any prefix that names only it, and "--" ending the
// options. Help and version end the parsing where they are reached; on
// Windows "/?" anywhere before "--" asks for the help.
BatchCommandLine ParseBatchCommandLine(const std::vector<std::string>& arguments);

}  // namespace morvane
