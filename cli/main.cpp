// SPDX-License-Identifier: MIT
// morvane-convert: converts the ".aqi" files of a directory in one run, as
// the window's "Convert --->" does after "Show files", without the pauses.

#include <getopt.h>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_run.h"
#include "failure.h"
#include "file_list.h"
#include "platform.h"
#include "shell_quote.h"
#include "version.h"

namespace {

constexpr int kAllConverted = 0;
constexpr int kSomeRejected = 1;
constexpr int kFailed = 2;
constexpr int kInterrupted = 130;  // as a shell reports a run ended by Ctrl+C

constexpr std::string_view kUsage =
    "Usage: morvane-convert [OPTION]... [DIRECTORY]\n"
    "Converts every \".aqi\" file of DIRECTORY (default: the current directory)\n"
    "into a comma-separated \".txt\" file beside it.\n"
    "\n"
    "Prints the number of files found, each rejected file, each written file\n"
    "and a summary. Exit status: 0 all files converted, 1 some files rejected,\n"
    "2 failure (no \".aqi\" files, an I/O error, bad arguments).\n"
    "\n"
    "  -k, --keep-going  convert every file that can be, report each failure,\n"
    "                    and exit with status 2 at the end if any failed\n"
    "  -h, --help        show this help and exit\n"
    "  -V, --version     show the version and exit\n";

// Standard output, written line by line (so that a script sees each file as
// it goes) and checked at every line: a report that cannot be written is a
// failure, not a silent loss.
bool g_report_failed = false;
void PrintLine(std::string_view prefix, std::string_view text) {
  try {
    morvane::WriteOutput(morvane::Stream::kOutput, std::string(prefix) + std::string(text) + "\n");
  } catch (morvane::Failure& failure) {
    g_report_failed = true;
    failure.AddContext("stdout", morvane::kWriteStep);
    throw;
  }
}

// `text` must be printable already (see PrintableText).
void PrintError(const std::string& text) {
  try {
    morvane::WriteOutput(morvane::Stream::kError, "morvane-convert: " + text + "\n");
  } catch (const morvane::Failure&) {
    // Standard error itself cannot be written: nothing is left to tell it on.
  }
}

void PrintFailure(const morvane::Failure& failure) {
  std::string line;
  if (!failure.file().empty()) line += morvane::ShellQuoted(failure.file()) + ": " + failure.step() + ": ";
  PrintError(line + morvane::PrintableText(failure.what()));
}

// One line per file, with the names as they are on disk.
class PrintedReport : public morvane::RunReport {
 public:
  void Rejected(size_t, const morvane::ListedFile& file) override {
    PrintLine("Rejected: ", morvane::ShellQuoted(file.disk_name));
    ++rejected;
  }
  void Written(size_t, const morvane::ListedFile&, const std::string& output_file) override {
    PrintLine("Written: ", morvane::ShellQuoted(output_file));
  }
  void Failed(const morvane::Failure& failure) override {
    PrintFailure(failure);
    ++failures;
  }

  size_t rejected = 0;
  size_t failures = 0;
};

struct Arguments {
  const char* directory = nullptr;
  bool keep_going = false;
};

int Run(const Arguments& arguments) {
  if (arguments.directory != nullptr) {
    try {
      morvane::ChangeDirectory(arguments.directory);
    } catch (morvane::Failure& failure) {
      failure.AddContext(arguments.directory, "cannot open");
      throw;
    }
  }
  const std::vector<morvane::ListedFile> files = morvane::ListFilesToConvert();
  PrintLine("", morvane::FileCountText(files.size()));
  PrintedReport report;
  morvane::RunOptions options;
  options.keep_going = arguments.keep_going;
  // The summary closes every run that started, also one that a failure
  // ended; it counts failed files with the rejected ones.
  bool ended_by_failure = false;
  try {
    morvane::ConvertFilesAhead(files, morvane::UsableProcessorCount(), report, options);
  } catch (const morvane::Failure& failure) {
    PrintFailure(failure);
    ++report.failures;
    ended_by_failure = true;
    if (g_report_failed) return kFailed;  // the summary could not be read either
  }
  const size_t errors = report.rejected + report.failures;
  PrintLine("", errors == 0 ? std::string(morvane::kNoErrorsText) : morvane::ErrorSummaryText(errors));
  if (report.failures > 0 || ended_by_failure) return kFailed;
  return report.rejected == 0 ? kAllConverted : kSomeRejected;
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
    morvane::EnsureStandardStreamsOpen();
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
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  Arguments arguments;
  opterr = 0;
  for (int code; (code = ::getopt_long(argc, argv, "+khV", kOptions, nullptr)) != -1;) {
    switch (code) {
      case 'k':
        arguments.keep_going = true;
        break;
      case 'h':
        return PrintAndExit(kUsage);
      case 'V':
        return PrintAndExit("morvane-convert " + std::string(morvane::kProgramVersion) + "\n");
      default:
        PrintError("unrecognized option \"" + morvane::PrintableText(argv[optind - 1]) + "\"\nTry \"morvane-convert --help\".");
        return kFailed;
    }
  }
  if (argc - optind > 1) {
    PrintError("unexpected argument \"" + morvane::PrintableText(argv[optind + 1]) + "\"\nTry \"morvane-convert --help\".");
    return kFailed;
  }
  if (optind < argc) arguments.directory = argv[optind];
  try {
    return Run(arguments);
  } catch (const morvane::Failure& failure) {
    PrintFailure(failure);
    return kFailed;
  } catch (const std::exception& failure) {  // the system out of memory
    PrintError(morvane::PrintableText(failure.what()));
    return kFailed;
  }
}
