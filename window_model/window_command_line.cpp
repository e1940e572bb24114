// SPDX-License-Identifier: MIT
#include "window_command_line.h"

#include "command_line.h"
#include "failure.h"
#include "folder.h"
#include "shell_quote.h"
#include "version.h"

namespace morvane {

// Turns the window's arguments into an action, a message and a folder, and opens that folder.
// ParseWindowCommandLine has ParseArguments sort the arguments, passing over those
// WindowSystemOption recognises, and then settles help, version, refusals and the path in that
// order. The caller's CommandLineConventions shape both the accepted options and the help text, so
// the two have to change together. OpenWindowFolder takes the resulting folder, where an empty one
// means the current directory.
std::string WindowHelpText(const CommandLineConventions& conventions) {
  const bool slash = conventions.slash_question_is_help;
  const bool choice = conventions.offers_folder_choice;
  // The first piece has to be a std::string: the pieces chosen by ?: are plain character pointers,
  // which + cannot join to each other.
  return std::string(
             "Usage: morvane [options] [PATH]\n"
             "Opens the Morvane window, which converts the \".aqi\" files of a folder into\n"
             "comma-separated \".txt\" files beside them.\n"
             "\n"
             "Options:\n") +
         (slash    ? "  -h, --help, /?  Show this help and exit.\n"
                     "  -V, --version   Show the version and exit.\n"
          : choice ? "  -h, --help           Show this help and exit.\n"
                     "  -V, --version        Show the version and exit.\n"
                     "      --choose-folder  Without a PATH, ask for the folder to work in first.\n"
                   : "  -h, --help     Show this help and exit.\n"
                     "  -V, --version  Show the version and exit.\n") +
         "\n"
         "Arguments:\n" +
         (slash ? "  PATH            " : choice ? "  PATH                 " : "  PATH           ") +
         "The folder to work in, or a file in it (default: the current directory).";
}

namespace {

// How many arguments from `at` are an option of the window system's, in
// any of the forms it takes ("-style fusion", "-style=fusion", "--style
// fusion"); 0 when it is none.
size_t WindowSystemOption(const std::vector<std::string>& arguments, size_t at,
                          const CommandLineConventions& conventions) {
  std::string option = arguments[at];
  // One dash of two is dropped, so the known names are matched in their single-dash form:
  // "--style" is looked up as "-style".
  if (option.starts_with("--")) option.erase(0, 1);
  const size_t equals = option.find('=');
  const std::string name = option.substr(0, equals);
  for (const std::string& known : conventions.window_system_options_with_value) {
    // The count includes the value when it is an argument of its own: "-style fusion" is 2,
    // "-style=fusion" is 1. As the last argument "-style" is 1 too, so the count never runs past
    // the end.
    if (name == known) return equals != std::string::npos || at + 1 == arguments.size() ? 1 : 2;
  }
  for (const std::string& known : conventions.window_system_flags) {
    // Compared whole, so a flag with "=value" after it is not recognised.
    if (option == known) return 1;
  }
  return 0;
}

enum Option : int { kHelp, kVersion, kChooseFolder };
constexpr OptionSpec kOptions[] = {{kHelp, 'h', "help"}, {kVersion, 'V', "version"}};
constexpr OptionSpec kOptionsWithChoice[] = {
    {kHelp, 'h', "help"}, {kVersion, 'V', "version"}, {kChooseFolder, '\0', "choose-folder"}};

}  // namespace

WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments,
                                         const CommandLineConventions& conventions) {
  WindowCommandLine result;
  // Only the action and the message are set here; choose_folder may already be true in a refused
  // result, so the action has to be looked at first.
  const auto refuse = [&](std::string reason) {
    result.action = WindowCommandLine::Action::kRefuse;
    result.message = std::move(reason);
    return result;
  };
  // The tables are arrays of different lengths and so of different types; as spans they can be the
  // two sides of one ?:.
  const GivenArguments given = ParseArguments(
      arguments, conventions.offers_folder_choice ? std::span<const OptionSpec>(kOptionsWithChoice)
                                                  : std::span<const OptionSpec>(kOptions),
      {.slash_question_is_help = conventions.slash_question_is_help,
       .foreign = [&](const std::vector<std::string>& all, size_t at) { return WindowSystemOption(all, at, conventions); }});
  const auto help = [&] {
    result.action = WindowCommandLine::Action::kHelp;
    result.message = WindowHelpText(conventions);
    return result;
  };
  if (given.slash_question) return help();
  // The first help or version option in the list decides, while choose-folder only sets its mark
  // and lets the search go on, so "--choose-folder --help" still shows the help.
  for (const GivenOption& option : given.options) {
    if (option.id == kHelp) return help();
    if (option.id == kChooseFolder) {
      result.choose_folder = true;
      continue;
    }
    // Reached by whatever id is left, which is kVersion; a new option needs its own branch above.
    result.action = WindowCommandLine::Action::kVersion;
    result.message = "morvane " + std::string(kProgramVersion);
    return result;
  }
  // Looked at after the options, so a help or version request found among them is answered even
  // when another argument was refused.
  if (!given.refusal.empty()) return refuse(given.refusal);
  const std::vector<std::string>& paths = given.operands;
  // (Appended, not added: GCC 12 warns of a memcpy that cannot happen in
  // "..." + std::string.)
  if (paths.size() > 1) return refuse(std::string("unexpected argument \"").append(PrintableText(paths[1])).append("\""));
  // The folder stays empty here, and choose_folder stays as the options set it.
  if (paths.empty()) return result;
  switch (KindOfPath(paths.front())) {
    case PathKind::kMissing:
      return refuse(std::string("\"").append(PrintableText(paths.front())).append("\" does not exist"));
    case PathKind::kFolder: result.folder = paths.front(); break;
    // A path that exists but is no folder stands for the folder it is in; the file's own name is
    // not kept in the result.
    case PathKind::kOther: result.folder = FolderPartOf(paths.front()); break;
  }
  return result;
}

Folder OpenWindowFolder(const std::string& folder) {
  const std::string path = folder.empty() ? std::string(".") : folder;
  try {
    return Folder::Open(path);
  } catch (const Failure& failure) {
    // The reason is kept and the path put before it, "." for an empty folder. Exceptions other
    // than Failure pass through unchanged.
    throw Failure("cannot work in '" + path + "': " + ReasonOf(failure));
  }
}

}  // namespace morvane
