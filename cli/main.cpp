// SPDX-License-Identifier: MIT
// morvane-convert: converts the ".aqi" files of each directory it is given
// in one run, as the window's "Convert --->" does after "Show files",
// without the pauses.

#include <algorithm>
#include <exception>
#include <functional>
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
#include "failure.h"
#include "file_list.h"
#include "console.h"
#include "folder.h"
#include "folder_watch.h"
#include "progress_line.h"
#include "report_form.h"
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
    "                        each; implies --sync and --keep-going; ends with\n";
constexpr std::string_view kUsageAfterWatchEnding =
    "  -q, --quiet           print only failures and the summary line (and no\n"
    "                        progress line)\n"
    "      --json            print the report as JSON objects, one a line (each\n"
    "                        with its \"event\" and \"folder\"), ending with\n"
    "                        {\"event\": \"end\", \"status\": N}; failures are also\n"
    "                        told on standard error\n"
    "  -h, --help            show this help and exit (on Windows also /?)\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "Options may follow the directories; \"--\" ends the options.\n";

std::string UsageText() {
  return std::string(kUsageBeforeWatchEnding) + std::string(morvane::WatchEndingHelp()) +
         std::string(kUsageAfterWatchEnding);
}

// An event per file, in the report's form, with the names as they are on
// disk.
class PrintedReport : public morvane::RunReport {
 public:
  // `tells_up_to_date`: whether each file left up to date is told (a
  // watch's later runs tell only what they convert or fail).
  PrintedReport(morvane::BatchReporter& reporter, morvane::ReportForm& form, const std::string& folder,
                const morvane::BatchArguments& arguments, bool tells_up_to_date)
      : reporter_(reporter), form_(form), folder_(folder), arguments_(arguments), tells_up_to_date_(tells_up_to_date) {}

  void Rejected(size_t, const morvane::ListedFile& file) override {
    FileDone();
    if (!arguments_.quiet) form_.Rejected(folder_, file);
    ++rejected;
  }
  void Written(size_t, const morvane::ListedFile& file, const std::string& output_file) override {
    FileDone();
    if (!arguments_.quiet) form_.Written(folder_, file, output_file, arguments_.dry_run);
  }
  void Failed(const morvane::Failure& failure) override {
    if (!failure.about_folder()) FileDone();
    form_.Failed(folder_, failure);
    CountFailure();
  }
  void UpToDate(size_t, const morvane::ListedFile& file, const std::string& output_file) override {
    FileDone();
    if (!arguments_.quiet && tells_up_to_date_) form_.UpToDate(folder_, file, output_file);
    ++up_to_date;
  }
  // The summary counts every failure told, a folder's (its listing, its
  // flush, which leave files without an outcome) as one, as a file's.
  void CountFailure() { ++failures; }

  size_t rejected = 0;
  size_t failures = 0;
  size_t up_to_date = 0;

 private:
  void FileDone() { reporter_.FileDone(); }

  morvane::BatchReporter& reporter_;
  morvane::ReportForm& form_;
  const std::string& folder_;
  const morvane::BatchArguments& arguments_;
  const bool tells_up_to_date_;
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

// The output folder -o names, open once for every directory's run, with
// what those runs share there.
struct OutputFolder {
  explicit OutputFolder(const std::string& path) : folder(OpenFolderNamed(path)), shared(folder) {}
  morvane::Folder folder;
  morvane::SharedOutputFolder shared;
};

// The output folder of the run, when -o names one.
std::unique_ptr<OutputFolder> OpenOutputFolder(const morvane::BatchArguments& arguments) {
  if (arguments.output_dir.empty()) return nullptr;
  return std::make_unique<OutputFolder>(arguments.output_dir);
}

// A directory's folders, open for its runs: its own, and the output folder
// when -o names one.
struct DirectoryFolders {
  std::string operand;  // as given: empty for the current directory
  morvane::Folder input;
  OutputFolder* output;
  morvane::RunFolders run() const { return {input, output != nullptr ? output->folder : input}; }
};

// `directory` empty: the current directory.
DirectoryFolders OpenDirectory(const std::string& directory, OutputFolder* output) {
  return {directory, OpenFolderNamed(directory.empty() ? std::string(".") : directory), output};
}

morvane::RunOptions OptionsOf(const morvane::BatchArguments& arguments) {
  morvane::RunOptions options;
  options.keep_going = arguments.keep_going;
  options.update = arguments.update;
  options.sync = arguments.sync;
  return options;
}

// Converts `files` of a directory: a line for each, then, when
// `summarized`, the summary line; returns the exit status of the run. A
// run that is not summarized (a watch's, after its first) tells what it
// converts, rejects or fails, not what it leaves up to date.
int ConvertListed(morvane::BatchReporter& reporter, morvane::ReportForm& form, const DirectoryFolders& directory,
                  const std::vector<morvane::ListedFile>& files, const morvane::BatchArguments& arguments,
                  morvane::RunOptions options, bool summarized) {
  const morvane::RunFolders folders = directory.run();
  PrintedReport report(reporter, form, directory.operand, arguments, summarized);
  // The progress line follows this run, and is gone before its summary,
  // however the run ends.
  struct ProgressOfRun {
    ProgressOfRun(morvane::BatchReporter& reporter, size_t total) : reporter(reporter) { reporter.StartRun(total); }
    ~ProgressOfRun() { reporter.EndRun(); }
    morvane::BatchReporter& reporter;
  };
  std::optional<ProgressOfRun> progress_of_run(std::in_place, reporter, files.size());
  options.bytes_read = reporter.bytes_read();
  // The summary closes every run that started, also one that a failure
  // ended; it counts failed files with the rejected ones.
  try {
    if (arguments.dry_run) {
      morvane::CheckFiles(files, folders, report, options);
    } else {
      morvane::ConvertFilesAhead(files, folders, morvane::UsableProcessorCount(), report, options);
    }
  } catch (const morvane::Failure& failure) {
    form.Failed(directory.operand, failure);
    report.CountFailure();
    if (reporter.report_failed()) return kFailed;  // the summary could not be read either
  }
  progress_of_run.reset();
  const int status = report.failures > 0 ? kFailed : report.rejected == 0 ? kAllConverted : kSomeRejected;
  if (summarized) {
    morvane::ReportForm::Summary summary;
    summary.errors = report.rejected + report.failures;
    // What --update left alone: each file told above, and their count here.
    if (options.update) summary.up_to_date = report.up_to_date;
    summary.status = status;
    form.FolderSummary(directory.operand, summary);
  }
  return status;
}

// Converts the files of one directory, open with its output folder, into
// itself or into the output folder: its report, its summary line and its
// exit status.
int ConvertDirectory(morvane::BatchReporter& reporter, morvane::ReportForm& form, const DirectoryFolders& folders,
                     const morvane::BatchArguments& arguments) {
  morvane::RunOptions options = OptionsOf(arguments);
  // The outputs of every directory meet in one folder.
  if (folders.output != nullptr) options.shared_output = &folders.output->shared;
  const std::vector<morvane::ListedFile> files = morvane::ListInputFiles(folders.input, morvane::WithoutFiles::kFailure);
  if (!arguments.quiet) form.Listing(folders.operand, files.size());
  return ConvertListed(reporter, form, folders, files, arguments, options, true);
}

// The directories named, or the current one.
std::vector<std::string> DirectoriesOf(const morvane::BatchArguments& arguments) {
  std::vector<std::string> directories = arguments.directories;
  if (directories.empty()) directories.emplace_back();
  return directories;
}

// --watch: a first run over each directory (converting what changed, as
// --update does; an empty directory waits for its first file), then each
// ".aqi" file converted as soon as its writer is done with it, a line for
// each, until a directory is gone (status 2) or a signal ends the tool
// (SIGTERM, as a service is stopped: status 0). One file's failure is told
// and the watch goes on; every output is on disk before it is told.
int Watch(morvane::BatchReporter& reporter, morvane::ReportForm& form, const morvane::BatchArguments& arguments) {
  // A folder named again, by the same path or another, is watched once.
  std::vector<DirectoryFolders> opened;
  std::set<std::pair<uint64_t, uint64_t>> watched;
  const std::unique_ptr<OutputFolder> output = OpenOutputFolder(arguments);
  for (const std::string& directory : DirectoriesOf(arguments)) {
    DirectoryFolders folders = OpenDirectory(directory, output.get());
    const morvane::EntryStatus folder = morvane::StatusOfFolder(folders.input);
    if (!watched.emplace(folder.device, folder.file).second) continue;
    opened.push_back(std::move(folders));
  }
  const bool headed = DirectoriesOf(arguments).size() > 1;
  std::vector<const morvane::Folder*> inputs;
  inputs.reserve(opened.size());
  for (const DirectoryFolders& folders : opened) inputs.push_back(&folders.input);
  // Watching before the first runs: nothing written meanwhile is missed.
  morvane::FolderWatch watch(inputs, [](std::string_view name) { return morvane::HasInputExtension(name); });
  morvane::EndWithSuccessWhenAskedToTerminate();
  morvane::RunOptions options = OptionsOf(arguments);
  options.keep_going = true;
  options.sync = true;
  for (size_t i = 0; i < opened.size(); ++i) {
    if (headed) form.Heading(opened[i].operand, i == 0);
    const std::vector<morvane::ListedFile> files = morvane::ListInputFiles(opened[i].input, morvane::WithoutFiles::kEmptyList);
    if (!arguments.quiet) form.Listing(opened[i].operand, files.size());
    morvane::RunOptions first = options;
    first.update = true;
    if (output != nullptr) first.shared_output = &output->shared;
    ConvertListed(reporter, form, opened[i], files, arguments, first, true);
    if (reporter.report_failed()) return kFailed;
  }
  size_t last_headed = opened.size() - 1;
  for (;;) {
    for (const morvane::FolderChanges& changes : watch.Wait()) {
      // Lost changes: the folder is looked at again, as a first run does.
      const std::vector<morvane::ListedFile> files = changes.rescan
                                                         ? morvane::ListInputFiles(opened[changes.folder].input, morvane::WithoutFiles::kEmptyList)
                                                         : morvane::InputFilesAmong(changes.done);
      if (files.empty()) continue;
      if (headed && changes.folder != last_headed) {
        form.Heading(opened[changes.folder].operand, false);
        last_headed = changes.folder;
      }
      morvane::RunOptions arrived = options;
      arrived.update = changes.rescan;
      ConvertListed(reporter, form, opened[changes.folder], files, arguments, arrived, false);
      if (reporter.report_failed()) return kFailed;
    }
  }
}

// Each directory in order, as a run of its own; the status is the worst of
// them. Without --keep-going, a directory that fails ends the tool there.
int Run(morvane::BatchReporter& reporter, morvane::ReportForm& form, const morvane::BatchArguments& arguments) {
  const std::vector<std::string> directories = DirectoriesOf(arguments);
  const bool headed = directories.size() > 1;
  const std::unique_ptr<OutputFolder> output = OpenOutputFolder(arguments);
  std::set<std::pair<uint64_t, uint64_t>> converted;  // the folders converted so far
  bool first_heading = true;
  int worst = kAllConverted;
  for (const std::string& directory : directories) {
    bool headed_here = false;
    const auto heading = [&] {
      if (!headed || headed_here) return;
      headed_here = true;
      form.Heading(directory, std::exchange(first_heading, false));
    };
    int status = kFailed;
    try {
      const DirectoryFolders folders = OpenDirectory(directory, output.get());
      // A folder named again, by the same path or another, is converted
      // once: a second run would only claim its outputs again.
      const morvane::EntryStatus folder = morvane::StatusOfFolder(folders.input);
      if (!converted.emplace(folder.device, folder.file).second) continue;
      heading();
      status = ConvertDirectory(reporter, form, folders, arguments);
    } catch (const morvane::Failure& failure) {
      // The directory could not be opened or listed, or the report written.
      if (reporter.report_failed()) {
        reporter.PrintFailure(failure);
        return kFailed;  // nothing more can be told
      }
      heading();
      form.Failed(directory, failure);
    }
    if (reporter.report_failed()) return kFailed;  // nothing more can be told
    worst = std::max(worst, status);
    if (status == kFailed && !arguments.keep_going) break;
  }
  return worst;
}

// Help and version: their output is checked like the report's.
int PrintAndExit(morvane::BatchReporter& reporter, std::string_view text) {
  try {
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
  morvane::ReportClosedPipesAsWriteFailures();
  morvane::BatchReporter reporter;
  try {
    morvane::EndOnConsoleInterrupt(kInterrupted);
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
      reporter.PrintError(command_line.refusal + "\nTry \"morvane-convert --help\".");
      return kFailed;
    case morvane::BatchCommandLine::Action::kConvert:
      break;
  }
  const morvane::BatchArguments& arguments = command_line.arguments;
  const std::unique_ptr<morvane::ReportForm> form =
      arguments.json ? morvane::JsonReportForm(reporter, arguments.output_dir) : morvane::TextReportForm(reporter);
  // Tells `tell` in the report, unless the report can no longer be written
  // (then `failure`, if any, goes to standard error); false when nothing
  // more can be told.
  const auto told = [&](const std::function<void()>& tell, const morvane::Failure* failure) {
    if (reporter.report_failed()) {
      if (failure != nullptr) reporter.PrintFailure(*failure);
      return false;
    }
    try {
      tell();
      return true;
    } catch (const morvane::Failure& report_failure) {
      reporter.PrintFailure(report_failure);
      return false;
    }
  };
  try {
    int status = kFailed;
    try {
      if (const auto shown = ProgressShown(arguments)) reporter.ShowProgress(*shown);
      status = arguments.watch ? Watch(reporter, *form, arguments) : Run(reporter, *form, arguments);
    } catch (const morvane::Failure& failure) {
      if (!told([&] { form->Failed("", failure); }, &failure)) return kFailed;
    }
    // The run's end is told with the status, however the run ended.
    return told([&] { form->End(status); }, nullptr) ? status : kFailed;
  } catch (const std::exception& failure) {  // the system out of memory
    reporter.PrintError(morvane::PrintableText(morvane::MessageOf(failure)));
    return kFailed;
  }
}
