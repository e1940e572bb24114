// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <windows.h>

#include "screen_text.h"
#include "version.h"

namespace {

// Reads the arguments from left to right: the first help, version or unknown option settles the
// result at once, while paths are collected and judged after the loop. A single path is checked on
// disk and reduced to a folder; with none, the folder stays empty and the action stays kStart.
constexpr char kHelp[] =
    "Usage: morvane [PATH]\n"
    "Opens the Morvane window, which converts the \".aqi\" files of a folder into comma-separated \".txt\" files "
    "beside them.\n\n"
    "PATH: the folder to work in, or a file in it (default: the current folder).\n"
    "-h, --help, /?: show this help.\n"
    "-V, --version: show the version.";

}  // namespace

WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments) {
  WindowCommandLine result;
  std::vector<std::string> paths;
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    // Later arguments are paths even with a leading dash: "--" and then "-x" gives the path "-x".
    if (!options_ended && argument == "--") {
      options_ended = true;
    } else if (!options_ended && (argument == "-h" || argument == "--help" || argument == "/?")) {
      result.action = WindowCommandLine::Action::kHelp;
      result.message = kHelp;
      return result;
    } else if (!options_ended && (argument == "-V" || argument == "--version")) {
      result.action = WindowCommandLine::Action::kVersion;
      result.message = "morvane " + std::string(morvane::kProgramVersion);
      return result;
    } else if (!options_ended && argument.size() > 1 && argument[0] == '-') {
      result.action = WindowCommandLine::Action::kRefuse;
      result.message = "Unknown option '" + argument + "'.";
      return result;
    } else {
      // A lone "-" lands here too, as the option test wants more than one character.
      paths.push_back(argument);
    }
  }
  if (paths.size() > 1) {
    result.action = WindowCommandLine::Action::kRefuse;
    result.message = "Unexpected argument '" + paths[1] + "'.";
    return result;
  }
  if (paths.empty()) return result;
  const std::wstring path = morvane::WideFromUtf8(paths.front());
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    result.action = WindowCommandLine::Action::kRefuse;
    result.message = "'" + paths.front() + "' does not exist.";
    return result;
  }
  result.folder = paths.front();
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    // A file: its folder.
    const size_t separator = result.folder.find_last_of("\\/:");
    // The separator is kept, so "C:\a.aqi" gives the root "C:\" and not "C:", which means the
    // drive's current folder. A bare "a.aqi" gives ".".
    result.folder = separator == std::string::npos ? std::string(".") : result.folder.substr(0, separator + 1);
  }
  return result;
}
