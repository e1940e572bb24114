// SPDX-License-Identifier: MIT
// morvane-convert: converts the ".aqi" files of each directory it is given
// in one run, as the window's "Convert --->" does after "Show files",
// without the pauses.

#include <getopt.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_run.h"
#include "failure.h"
#include "file_list.h"
#include "console.h"
#include "folder.h"
#include "folder_watch.h"
#include "progress_line.h"
#include "process.h"
#include "system_errors.h"
#include "command_conventions.h"
#include "shell_quote.h"
#include "version.h"

namespace {

constexpr int kAllConverted = 0;
constexpr int kSomeRejected = 1;
constexpr int kFailed = 2;
constexpr int kInterrupted = 130;  // as a shell reports a run ended by Ctrl+C

constexpr std::string_view kUsage =
    "Usage: morvane-convert [OPTION]... [DIRECTORY]...\n"
    "Converts every \".aqi\" file of each DIRECTORY (default: the current directory)\n"
    "into a comma-separated \".txt\" file beside it, or in the folder -o names.\n"
    "\n"
    "Prints the number of files found, each rejected file, each written file\n"
    "and a summary; with several directories, each report is headed by its\n"
    "directory. Exit status: 0 all files converted, 1 some files rejected,\n"
    "2 failure (no \".aqi\" files, an I/O error, bad arguments); with several\n"
    "directories, the worst of them.\n"
    "\n"
    "  -k, --keep-going      convert every file that can be, in every directory,\n"
    "                        report each failure, and exit with status 2 at the\n"
    "                        end if any failed\n"
    "  -o, --output-dir=DIR  write the outputs into DIR, named and looked up there\n"
    "                        as they would be beside their inputs\n"
    "  -n, --dry-run         report what would be written and rejected, with the\n"
    "                        output names, and write nothing\n"
    "      --sync            report each output only once its data and its name\n"
    "                        are on disk (else a new output's data may still be\n"
    "                        in the system's cache when the tool ends)\n"
    "  -u, --update          convert only the files whose output is missing or\n"
    "                        older than the file (as make and cp -u compare\n"
    "                        modification times); the others are reported as\n"
    "                        up to date and left as they are\n"
    "      --progress        show the progress line on standard error even when\n"
    "                        it is not a terminal, from the start of each run\n"
    "      --no-progress     never show it (by default it shows on a terminal\n"
    "                        once a run has lasted a second: files done, bytes\n"
    "                        read and their rate, erased at the end)\n"
    "  -w, --watch           after a first run (as with --update), keep watching\n"
    "                        each DIRECTORY and convert every \".aqi\" file as\n"
    "                        soon as its writer is done with it, a line for\n"
    "                        each; implies --sync and --keep-going; ends with\n"
    "                        status 2 when a directory is gone, 0 on SIGTERM\n"
    "  -q, --quiet           print only failures and the summary line (and no\n"
    "                        progress line)\n"
    "  -h, --help            show this help and exit (on Windows also /?)\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "Options may follow the directories; \"--\" ends the options.\n";

// The progress line on standard error, when the tool shows one; every
// other line is written out of its way.
morvane::ProgressLine* g_progress = nullptr;
void WriteLine(morvane::Stream stream, const std::string& line) {
  if (g_progress != nullptr) {
    g_progress->WriteLine(stream, line);
  } else {
    morvane::WriteOutput(stream, line);
  }
}

// Standard output, written line by line (so that a script sees each file as
// it goes) and checked at every line: a report that cannot be written is a
// failure, not a silent loss.
bool g_report_failed = false;
void PrintLine(std::string_view prefix, std::string_view text) {
  try {
    WriteLine(morvane::Stream::kOutput, std::string(prefix) + std::string(text) + "\n");
  } catch (morvane::Failure& failure) {
    g_report_failed = true;
    failure.AddContext("stdout", morvane::kWriteStep);
    throw;
  }
}

// `text` must be printable already (see PrintableText).
void PrintError(const std::string& text) {
  try {
    WriteLine(morvane::Stream::kError, "morvane-convert: " + text + "\n");
  } catch (const morvane::Failure&) {
    // Standard error itself cannot be written: nothing is left to tell it on.
  }
}

// A failure with the file and the step where one failed; a code the
// message table does not know is followed by the system's own text for it.
void PrintFailure(const morvane::Failure& failure) {
  std::string line;
  if (!failure.file().empty()) line += morvane::ReportedName(failure.file()) + ": " + failure.step() + ": ";
  line += failure.what();
  if (const auto* io_error = dynamic_cast<const morvane::IoError*>(&failure); io_error != nullptr) {
    const int code = io_error->error_code();
    const std::string system_text = morvane::SystemErrorText(code);
    if (std::string_view(failure.what()) == "I/O error " + std::to_string(code) && !system_text.empty()) {
      line += " (" + system_text + ")";
    }
  }
  PrintError(morvane::PrintableText(line));
}

struct Arguments {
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
};

// One line per file, with the names as they are on disk.
class PrintedReport : public morvane::RunReport {
 public:
  explicit PrintedReport(const Arguments& arguments) : arguments_(arguments) {}

  void Rejected(size_t, const morvane::ListedFile& file) override {
    FileDone();
    if (!arguments_.quiet) PrintLine("Rejected: ", morvane::ReportedName(file.disk_name));
    ++rejected;
  }
  void Written(size_t, const morvane::ListedFile&, const std::string& output_file) override {
    FileDone();
    if (!arguments_.quiet) PrintLine(arguments_.dry_run ? "Would write: " : "Written: ", morvane::ReportedName(output_file));
  }
  void Failed(const morvane::Failure& failure) override {
    if (!failure.about_folder()) FileDone();
    PrintFailure(failure);
    Count(failure);
  }
  void UpToDate(size_t, const morvane::ListedFile&, const std::string& output_file) override {
    FileDone();
    if (!arguments_.quiet) PrintLine("Up to date: ", morvane::ReportedName(output_file));
    ++up_to_date;
  }
  // The summary counts files: a folder's failure is told by its own line.
  void Count(const morvane::Failure& failure) {
    if (failure.about_folder()) {
      folder_failed = true;
    } else {
      ++failures;
    }
  }

  size_t rejected = 0;
  size_t failures = 0;
  size_t up_to_date = 0;
  bool folder_failed = false;

 private:
  static void FileDone() {
    if (g_progress != nullptr) g_progress->FileDone();
  }

  const Arguments& arguments_;
};

// A file given as a folder is said to be one: the system's word for it
// would be the message table's "Invalid filename".
constexpr std::string_view kNotAFolderMessage = "Not a folder";

// The folder an operand names, found from where the tool was started; a
// failure names the operand as it was given.
morvane::Folder OpenFolderNamed(const std::string& path) {
  return morvane::NamingFailures(path, "cannot open", [&] {
    if (morvane::KindOfPath(path) == morvane::PathKind::kOther) throw morvane::Failure(std::string(kNotAFolderMessage));
    return morvane::Folder::Open(path);
  });
}

// A directory's folders, open for its runs: its own, and the output folder
// when -o names one.
struct DirectoryFolders {
  morvane::Folder input;
  std::optional<morvane::Folder> output;
  morvane::RunFolders run() const { return {input, output ? *output : input}; }
};

// `directory` empty: the current directory.
DirectoryFolders OpenDirectory(const std::string& directory, const Arguments& arguments) {
  DirectoryFolders folders{OpenFolderNamed(directory.empty() ? std::string(".") : directory), std::nullopt};
  if (!arguments.output_dir.empty()) folders.output.emplace(OpenFolderNamed(arguments.output_dir));
  return folders;
}

morvane::RunOptions OptionsOf(const Arguments& arguments) {
  morvane::RunOptions options;
  options.keep_going = arguments.keep_going;
  options.update = arguments.update;
  options.sync = arguments.sync;
  return options;
}

// Converts `files` of a directory: a line for each, then, when
// `summarized`, the summary line; returns the exit status of the run.
int ConvertListed(const DirectoryFolders& directory, const std::vector<morvane::ListedFile>& files,
                  const Arguments& arguments, morvane::RunOptions options, bool summarized) {
  const morvane::RunFolders folders = directory.run();
  PrintedReport report(arguments);
  // The progress line follows this run, and is gone before its summary,
  // however the run ends.
  struct ProgressOfRun {
    explicit ProgressOfRun(size_t total) {
      if (g_progress != nullptr) g_progress->StartRun(total);
    }
    ~ProgressOfRun() {
      if (g_progress != nullptr) g_progress->EndRun();
    }
  };
  std::optional<ProgressOfRun> progress_of_run(files.size());
  if (g_progress != nullptr) options.bytes_read = g_progress->bytes_read();
  // The summary closes every run that started, also one that a failure
  // ended; it counts failed files with the rejected ones.
  bool ended_by_failure = false;
  try {
    if (arguments.dry_run) {
      morvane::CheckFiles(files, folders, report, options);
    } else {
      morvane::ConvertFilesAhead(files, folders, morvane::UsableProcessorCount(), report, options);
    }
  } catch (const morvane::Failure& failure) {
    PrintFailure(failure);
    report.Count(failure);
    ended_by_failure = true;
    if (g_report_failed) return kFailed;  // the summary could not be read either
  }
  progress_of_run.reset();
  if (summarized) {
    const size_t errors = report.rejected + report.failures;
    std::string summary = errors == 0 ? std::string(morvane::kNoErrorsText) : morvane::ErrorSummaryText(errors);
    // What --update left alone: each file told above, and their count here.
    if (options.update) summary += "; " + std::to_string(report.up_to_date) + " up to date";
    PrintLine("", summary);
  }
  if (report.failures > 0 || report.folder_failed || ended_by_failure) return kFailed;
  return report.rejected == 0 ? kAllConverted : kSomeRejected;
}

// Converts the files of one directory (empty: the current directory) into
// itself or into the output folder: its report, its summary line and its
// exit status.
int ConvertDirectory(const std::string& directory, const Arguments& arguments, morvane::OutputClaims& claims) {
  const DirectoryFolders folders = OpenDirectory(directory, arguments);
  morvane::RunOptions options = OptionsOf(arguments);
  if (folders.output) options.shared_claims = &claims;  // the outputs of every directory meet in one folder
  const std::vector<morvane::ListedFile> files = morvane::ListFilesToConvert(folders.input);
  if (!arguments.quiet) PrintLine("", morvane::FileCountText(files.size()));
  return ConvertListed(folders, files, arguments, options, true);
}

// The directories named, or the current one.
std::vector<std::string> DirectoriesOf(const Arguments& arguments) {
  std::vector<std::string> directories = arguments.directories;
  if (directories.empty()) directories.emplace_back();
  return directories;
}

void PrintHeading(const std::vector<std::string>& directories, size_t i, bool first) {
  if (!first) PrintLine("", "");
  PrintLine("", morvane::ReportedName(directories[i]) + ":");
}

// --watch: a first run over each directory (converting what changed, as
// --update does; an empty directory waits for its first file), then each
// ".aqi" file converted as soon as its writer is done with it, a line for
// each, until a directory is gone (status 2) or a signal ends the tool
// (SIGTERM, as a service is stopped: status 0). One file's failure is told
// and the watch goes on; every output is on disk before it is told.
int Watch(const Arguments& arguments) {
  const std::vector<std::string> directories = DirectoriesOf(arguments);
  const bool headed = directories.size() > 1;
  std::vector<DirectoryFolders> opened;
  opened.reserve(directories.size());
  for (const std::string& directory : directories) opened.push_back(OpenDirectory(directory, arguments));
  std::vector<const morvane::Folder*> inputs;
  inputs.reserve(opened.size());
  for (const DirectoryFolders& folders : opened) inputs.push_back(&folders.input);
  // Watching before the first runs: nothing written meanwhile is missed.
  morvane::FolderWatch watch(inputs);
  morvane::EndWithSuccessWhenAskedToTerminate();
  morvane::RunOptions options = OptionsOf(arguments);
  options.keep_going = true;
  options.sync = true;
  morvane::OutputClaims claims;
  for (size_t i = 0; i < opened.size(); ++i) {
    if (headed) PrintHeading(directories, i, i == 0);
    const std::vector<morvane::ListedFile> files = morvane::ListFilesIn(opened[i].input);
    if (!arguments.quiet) PrintLine("", morvane::FileCountText(files.size()));
    morvane::RunOptions first = options;
    first.update = true;
    if (opened[i].output) first.shared_claims = &claims;
    ConvertListed(opened[i], files, arguments, first, true);
    if (g_report_failed) return kFailed;
  }
  size_t last_headed = opened.size() - 1;
  for (;;) {
    for (const morvane::FolderChanges& changes : watch.Wait()) {
      // Lost changes: the folder is looked at again, as a first run does.
      const std::vector<morvane::ListedFile> files = changes.rescan
                                                         ? morvane::ListFilesIn(opened[changes.folder].input)
                                                         : morvane::InputFilesAmong(changes.done);
      if (files.empty()) continue;
      if (headed && changes.folder != last_headed) {
        PrintHeading(directories, changes.folder, false);
        last_headed = changes.folder;
      }
      morvane::RunOptions arrived = options;
      arrived.update = changes.rescan;
      ConvertListed(opened[changes.folder], files, arguments, arrived, false);
      if (g_report_failed) return kFailed;
    }
  }
}

// Each directory in order, as a run of its own; the status is the worst of
// them. Without --keep-going, a directory that fails ends the tool there.
int Run(const Arguments& arguments) {
  const std::vector<std::string> directories = DirectoriesOf(arguments);
  const bool headed = directories.size() > 1;
  morvane::OutputClaims claims;
  int worst = kAllConverted;
  for (size_t i = 0; i < directories.size(); ++i) {
    if (headed) PrintHeading(directories, i, i == 0);
    int status = kFailed;
    try {
      status = ConvertDirectory(directories[i], arguments, claims);
    } catch (const morvane::Failure& failure) {
      PrintFailure(failure);  // the directory could not be opened or listed, or the report written
    }
    if (g_report_failed) return kFailed;  // nothing more can be told
    worst = std::max(worst, status);
    if (status == kFailed && !arguments.keep_going) break;
  }
  return worst;
}

// Help and version: their output is checked like the report's.
int PrintAndExit(std::string_view text) {
  try {
    PrintLine("", text.substr(0, text.size() - (text.ends_with('\n') ? 1 : 0)));
    return kAllConverted;
  } catch (const morvane::Failure& failure) {
    PrintFailure(failure);
    return kFailed;
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Before any file is opened: none may take the place of a closed
    // standard stream and receive the report or the messages.
    morvane::RememberClosedStandardStreams(morvane::EnsureStandardStreamsOpen());
    morvane::UseSmallThreadStacks();
  } catch (const morvane::Failure&) {
    return kFailed;  // not even the null device opens: nothing can be told
  }
  morvane::ReportClosedPipesAsWriteFailures();
  try {
    morvane::EndOnConsoleInterrupt(kInterrupted);
  } catch (const morvane::Failure& failure) {
    PrintFailure(failure);
    return kFailed;
  }
  std::vector<std::string> argument_texts = morvane::CommandLineArguments(argc, argv);
  std::vector<char*> argument_pointers{argv[0]};
  for (std::string& text : argument_texts) argument_pointers.push_back(text.data());
  argument_pointers.push_back(nullptr);
  argc = static_cast<int>(argument_pointers.size()) - 1;
  argv = argument_pointers.data();
  static const option kOptions[] = {
      {"keep-going", no_argument, nullptr, 'k'},
      {"output-dir", required_argument, nullptr, 'o'},
      {"dry-run", no_argument, nullptr, 'n'},
      {"update", no_argument, nullptr, 'u'},
      {"sync", no_argument, nullptr, 'S'},
      {"progress", no_argument, nullptr, 'P'},
      {"watch", no_argument, nullptr, 'w'},
      {"no-progress", no_argument, nullptr, 'N'},
      {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    if (morvane::AsksForHelp(argv[i])) return PrintAndExit(kUsage);
  }
  Arguments arguments;
  opterr = 0;
  // Options anywhere among the operands, as GNU tools take them.
  for (int code; (code = ::getopt_long(argc, argv, ":ko:nuwqhV", kOptions, nullptr)) != -1;) {
    switch (code) {
      case 'k':
        arguments.keep_going = true;
        break;
      case 'o':
        arguments.output_dir = optarg;
        if (arguments.output_dir.empty()) {
          PrintError("the output folder may not be empty\nTry \"morvane-convert --help\".");
          return kFailed;
        }
        break;
      case 'n':
        arguments.dry_run = true;
        break;
      case 'u':
        arguments.update = true;
        break;
      case 'S':
        arguments.sync = true;
        break;
      case 'P':
        arguments.progress = true;
        break;
      case 'w':
        arguments.watch = true;
        break;
      case 'N':
        arguments.progress = false;
        break;
      case 'q':
        arguments.quiet = true;
        break;
      case 'h':
        return PrintAndExit(kUsage);
      case 'V':
        return PrintAndExit("morvane-convert " + std::string(morvane::kProgramVersion) + "\n");
      case ':':
        PrintError("option \"" + morvane::PrintableText(argv[optind - 1]) + "\" needs a folder\nTry \"morvane-convert --help\".");
        return kFailed;
      default:
        PrintError("unrecognized option \"" + morvane::PrintableText(argv[optind - 1]) + "\"\nTry \"morvane-convert --help\".");
        return kFailed;
    }
  }
  for (int i = optind; i < argc; ++i) {
    // An empty operand is a script's empty variable, not the current folder.
    if (*argv[i] == '\0') {
      PrintError("a folder may not be empty\nTry \"morvane-convert --help\".");
      return kFailed;
    }
    arguments.directories.emplace_back(argv[i]);
  }
  if (arguments.watch && arguments.dry_run) {
    PrintError("--watch converts files: it cannot be a dry run\nTry \"morvane-convert --help\".");
    return kFailed;
  }
  using Shown = morvane::ProgressLine::Shown;
  std::optional<Shown> shown;  // none: no progress line
  if (arguments.progress.has_value()) {
    if (*arguments.progress) shown = Shown::kAtOnce;
  } else if (!arguments.quiet && morvane::IsTerminal(morvane::Stream::kError)) {
    shown = Shown::kAfterASecond;
  }
  try {
    std::optional<morvane::ProgressLine> progress;
    if (shown) {
      progress.emplace(*shown);
      g_progress = &*progress;
    }
    struct Forget {
      ~Forget() { g_progress = nullptr; }
    } forget;
    return arguments.watch ? Watch(arguments) : Run(arguments);
  } catch (const morvane::Failure& failure) {
    PrintFailure(failure);
    return kFailed;
  } catch (const std::exception& failure) {  // the system out of memory
    PrintError(morvane::PrintableText(morvane::MessageOf(failure)));
    return kFailed;
  }
}
