// SPDX-License-Identifier: MIT
// morvane-convert: converts the ".aqi" files of each directory it is given
// in one run, as the window's "Convert --->" does after "Show files",
// without the pauses.

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "batch_command_line.h"
#include "batch_reporter.h"
#include "conversion_run.h"
#include "directory_runs.h"
#include "failure.h"
#include "file_list.h"
#include "console.h"
#include "folder.h"
#include "folder_runs.h"
#include "folder_watch.h"
#include "folder_watcher.h"
#include "progress_line.h"
#include "report_form.h"
#include "process.h"
#include "system_errors.h"
#include "command_conventions.h"
#include "shell_quote.h"
#include "version.h"

namespace {

using morvane::kAllConverted;
using morvane::kFailed;
// Runs the command-line tool from its start to its exit status. The standard streams, the pipes
// and the handling of end requests are set up before the arguments are parsed; help, version and a
// refused command line then end the run early. Otherwise one report form is chosen and handed,
// with the reporter, to a single conversion or to a watch. Failures and end requests from either
// come back here as exceptions, are turned into a status, and the run's end is told in the report
// before the tool returns.
constexpr int kInterrupted = 130;  // as a shell reports a run ended by Ctrl+C

// Breaks off inside the --watch entry: the text from WatchEndingHelp completes its last sentence,
// so "ends with" must stay the last words here, and the second part must begin with a new option.
constexpr std::string_view kUsageBeforeWatchEnding =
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
    "                        as they would be beside their inputs; DIR is made\n"
    "                        if it is not there (its parent must be)\n"
    "  -n, --dry-run         report what would be written and rejected, with the\n"
    "                        output names, and write nothing\n"
    "      --sync            report each output only once its data and its name\n"
    "                        are on disk (else a new output's data may still be\n"
    "                        in the system's cache when the tool ends; with -u\n"
    "                        it is on disk before the output's name)\n"
    "  -r, --recursive       convert every folder under each DIRECTORY too, each\n"
    "                        under its heading, with one summary; with -o the\n"
    "                        outputs go to the same folders under DIR, made as\n"
    "                        needed; links to folders are not followed; with\n"
    "                        --watch, each folder is watched from the moment it\n"
    "                        comes, and what it holds then is converted\n"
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
    "                        each; implies --sync and --keep-going; ends with\n";
constexpr std::string_view kUsageAfterWatchEnding =
    "      --poll[=SECONDS]  with --watch, also look at every folder each SECONDS\n"
    "                        (default 2) for files that stayed the same across two\n"
    "                        looks; done by itself on network and FUSE folders,\n"
    "                        whose changes the system may not tell\n"    "  -q, --quiet           print only failures and the summary line (and no\n"
    "                        progress line)\n"
    "      --json            print the report as JSON objects, one a line (each\n"
    "                        with its \"event\" and \"folder\"), ending with\n"
    "                        {\"event\": \"end\", \"status\": N}; failures are also\n"
    "                        told on standard error\n"
    "  -h, --help            show this help and exit (on Windows also /?)\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "Options may follow the directories; \"--\" ends the options.\n";

// Joins the two fixed parts around the ending that WatchEndingHelp gives, which is why the help is
// built when asked for and is not one constant.
std::string UsageText() {
  return std::string(kUsageBeforeWatchEnding) + std::string(morvane::WatchEndingHelp()) +
         std::string(kUsageAfterWatchEnding);
}

// Help and version: their output is checked like the report's.
int PrintAndExit(morvane::BatchReporter& reporter, std::string_view text) {
  // A report line that cannot be written throws Failure, so help sent to a full disk ends with
  // kFailed and not as a success.
  try {
    // Takes off one line end at most, since PrintLine is given a line without it; an empty text
    // stays empty.
    reporter.PrintLine("", text.substr(0, text.size() - (text.ends_with('\n') ? 1 : 0)));
    return kAllConverted;
  } catch (const morvane::Failure& failure) {
    reporter.PrintFailure(failure);
    return kFailed;
  }
}

// When the progress line first shows, if at all.
std::optional<morvane::ProgressLine::Shown> ProgressShown(const morvane::BatchArguments& arguments) {
  using Shown = morvane::ProgressLine::Shown;
  // An explicit choice wins over both tests below: with progress set to true the line shows at
  // once, even when quiet is set or standard error is no terminal.
  if (arguments.progress.has_value()) return *arguments.progress ? std::optional(Shown::kAtOnce) : std::nullopt;
  if (!arguments.quiet && morvane::IsTerminal(morvane::Stream::kError)) return Shown::kAfterASecond;
  return std::nullopt;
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
  // Done before the first line can be written, help and version included.
  morvane::ReportClosedPipesAsWriteFailures();
  morvane::BatchReporter reporter;
  // The reporter is made just before this, so that a failure to set up the end requests can
  // already be told.
  try {
    morvane::EndInOrderWhenAsked(kInterrupted);
  } catch (const morvane::Failure& failure) {
    reporter.PrintFailure(failure);
    return kFailed;
  }
  const morvane::BatchCommandLine command_line =
      morvane::ParseBatchCommandLine(morvane::CommandLineArguments(argc, argv));
  switch (command_line.action) {
    case morvane::BatchCommandLine::Action::kHelp:
      return PrintAndExit(reporter, UsageText());
    case morvane::BatchCommandLine::Action::kVersion:
      return PrintAndExit(reporter, "morvane-convert " + std::string(morvane::kProgramVersion) + "\n");
    case morvane::BatchCommandLine::Action::kRefuse:
      // The report form does not exist yet, so a refusal is a plain message on this path, whatever
      // form was asked for.
      reporter.PrintError(command_line.refusal + "\nTry \"morvane-convert --help\".");
      return kFailed;
    case morvane::BatchCommandLine::Action::kConvert:
      break;
  }
  // Refers into command_line, which lives until main returns.
  const morvane::BatchArguments& arguments = command_line.arguments;
  // The form keeps a reference to the reporter; being declared after it, the form is destroyed
  // first.
  const std::unique_ptr<morvane::ReportForm> form =
      arguments.json ? morvane::JsonReportForm(reporter) : morvane::TextReportForm(reporter);
  // Tells `tell` in the report, unless the report can no longer be written
  // (then `failure`, if any, goes to standard error); false when nothing
  // more can be told.
  const auto told = [&](const std::function<void()>& tell, const morvane::Failure* failure) {
    // Once the report has failed it is not tried again. A failure given here is still printed,
    // while the end of the run, passed with nullptr, is dropped silently.
    if (reporter.report_failed()) {
      if (failure != nullptr) reporter.PrintFailure(*failure);
      return false;
    }
    // Only Failure is handled here; another exception, such as one for memory running out, goes on
    // to the last handler in main.
    try {
      tell();
      return true;
    } catch (const morvane::Failure& report_failure) {
      reporter.PrintFailure(report_failure);
      return false;
    }
  };
  try {
    // Stays kFailed when a Failure ends the run, as that handler sets no status of its own.
    int status = kFailed;
    bool end_asked = false;
    try {
      // Inside the inner try and before the run, so that a Failure from it is told through the
      // form like one from the run itself. Without a value the progress line is never asked for.
      if (const auto shown = ProgressShown(arguments)) reporter.ShowProgress(*shown);
      status = arguments.watch ? morvane::WatchDirectories(reporter, *form, arguments)
                                : morvane::ConvertDirectories(reporter, *form, arguments);
    } catch (const morvane::EndRequested&) {
      // An end request is no failure: nothing is told as failed, and the status comes from the
      // request. The flag puts off EndAsRequested until the report has its end.
      status = morvane::RequestedEndStatus();
      end_asked = true;
    } catch (const morvane::Failure& failure) {
      // The folder is empty because this failure ended the whole run; the JSON form writes it as
      // ".". If the report cannot take it, the tool stops here and does not try to tell the end.
      if (!told([&] { form->Failed("", failure); }, &failure)) return kFailed;
    }
    // The run's end is told with the status, however the run ended.
    const bool end_told = told([&] { form->End(status); }, nullptr);
    // Must come after the end is told, or a JSON report of an interrupted watch would lack its
    // last object. If the call returns, the status is returned as for any other run.
    if (end_asked) morvane::EndAsRequested();
    // A report that could not be finished outweighs the result: a run with status kAllConverted
    // still returns kFailed when end_told is false.
    return end_told ? status : kFailed;
  } catch (const std::exception& failure) {  // the system out of memory
    // Goes straight to PrintError and not through the form, as telling the report may be what
    // threw.
    reporter.PrintError(morvane::PrintableText(morvane::MessageOf(failure)));
    return kFailed;
  }
}
