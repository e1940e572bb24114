// SPDX-License-Identifier: MIT
// morvane-convert: converts the ".aqi" files of each directory it is given
// in one run, as the window's "Convert --->" does after "Show files",
// without the pauses.

#include <algorithm>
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
#include "failure.h"
#include "file_list.h"
#include "console.h"
#include "folder.h"
#include "folder_tree.h"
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
    "  -r, --recursive       convert every folder under each DIRECTORY too, each\n"
    "                        under its heading, with one summary; with -o the\n"
    "                        outputs go to the same folders under DIR, made as\n"
    "                        needed; links to folders are not followed\n"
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

// An output folder, open once for every run that writes there, with what
// those runs share there.
struct OutputFolder {
  OutputFolder(morvane::Folder opened, std::string reported_as)
      : folder(std::move(opened)), shared(folder), reported(std::move(reported_as)) {}
  morvane::Folder folder;
  morvane::SharedOutputFolder shared;
  std::string reported;  // as the report names it
};

// The output folder of the run, when -o names one.
std::unique_ptr<OutputFolder> OpenOutputFolder(const morvane::BatchArguments& arguments) {
  if (arguments.output_dir.empty()) return nullptr;
  return std::make_unique<OutputFolder>(OpenFolderNamed(arguments.output_dir), arguments.output_dir);
}

// One folder's run: the folder, as the report names it, and where its
// outputs go.
struct FolderRun {
  const std::string& operand;  // empty for the current directory
  const morvane::Folder& input;
  OutputFolder* output;  // none: beside the inputs
  // Beside the inputs, what the run writes there, read with the inputs'
  // listing; none: the run reads it itself.
  morvane::SharedOutputFolder* beside_inputs = nullptr;
  morvane::RunFolders run() const { return {input, output != nullptr ? output->folder : input}; }
  const std::string& output_folder() const { return output != nullptr ? output->reported : operand; }
};

// A directory operand's folders, open for its runs: its own, and the
// output folder when -o names one.
struct DirectoryFolders {
  std::string operand;  // as given: empty for the current directory
  morvane::Folder input;
  OutputFolder* output;
  FolderRun view() const { return {operand, input, output}; }
};

// A folder's input files and, where its outputs go beside them, what its
// run writes there, read in the same listing: the folder is read once.
struct ListedFolder {
  morvane::ListedFiles files;
  std::unique_ptr<morvane::SharedOutputFolder> beside;  // none: the outputs go elsewhere
};
ListedFolder ListFolder(const morvane::Folder& folder, morvane::WithoutFiles without_files, bool outputs_beside) {
  ListedFolder listed;
  if (outputs_beside) listed.beside = std::make_unique<morvane::SharedOutputFolder>(folder);
  listed.files = morvane::ListInputFiles(folder, without_files, listed.beside.get());
  return listed;
}

// `directory` empty: the current directory.
morvane::Folder OpenDirectoryFolder(const std::string& directory) {
  return OpenFolderNamed(directory.empty() ? std::string(".") : directory);
}
DirectoryFolders OpenDirectory(const std::string& directory, OutputFolder* output) {
  return {directory, OpenDirectoryFolder(directory), output};
}

// An event per file, in the report's form, with the names as they are on
// disk.
class PrintedReport : public morvane::RunReport {
 public:
  // `tells_up_to_date`: whether each file left up to date is told (a
  // watch's later runs tell only what they convert or fail).
  PrintedReport(morvane::BatchReporter& reporter, morvane::ReportForm& form, const FolderRun& run,
                const morvane::BatchArguments& arguments, bool tells_up_to_date)
      : reporter_(reporter),
        form_(form),
        folder_(run.operand),
        output_folder_(run.output_folder()),
        arguments_(arguments),
        tells_up_to_date_(tells_up_to_date) {}

  void Rejected(size_t, const morvane::ListedFile& file) override {
    FileDone();
    if (!arguments_.quiet) form_.Rejected(folder_, file);
    ++rejected;
  }
  void Written(size_t, const morvane::ListedFile& file, const std::string& output_file) override {
    FileDone();
    if (!arguments_.quiet) form_.Written(folder_, file, {output_folder_, output_file}, arguments_.dry_run);
  }
  void Failed(const morvane::Failure& failure) override {
    if (!failure.about_folder()) FileDone();
    form_.Failed(folder_, failure);
    CountFailure();
  }
  void UpToDate(size_t, const morvane::ListedFile& file, const std::string& output_file) override {
    FileDone();
    if (!arguments_.quiet && tells_up_to_date_) form_.UpToDate(folder_, file, {output_folder_, output_file});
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
  const std::string& output_folder_;
  const morvane::BatchArguments& arguments_;
  const bool tells_up_to_date_;
};

// What became of one folder's run: its exit status, and what its summary
// counts.
struct FolderOutcome {
  int status = kAllConverted;
  size_t errors = 0;
  size_t up_to_date = 0;
};

// A summary line's counts; what --update left alone is counted with it.
morvane::ReportForm::Summary SummaryOf(const FolderOutcome& outcome, bool update) {
  morvane::ReportForm::Summary summary;
  summary.errors = outcome.errors;
  if (update) summary.up_to_date = outcome.up_to_date;
  summary.status = outcome.status;
  return summary;
}

morvane::RunOptions OptionsOf(const morvane::BatchArguments& arguments) {
  morvane::RunOptions options;
  options.keep_going = arguments.keep_going;
  options.update = arguments.update;
  options.sync = arguments.sync;
  return options;
}

// How a folder's run ends its report: with its own summary line; without
// one, telling each file it leaves up to date (a folder of a tree, whose
// run has one summary for all); or telling only what it converts, rejects
// or fails (a watch's runs after its first).
enum class Summarized { kHere, kForTheWholeRun, kNever };

// Converts `files` of a folder: a line for each, then the summary line
// where it is summarized here.
FolderOutcome ConvertListed(morvane::BatchReporter& reporter, morvane::ReportForm& form, const FolderRun& directory,
                            const morvane::ListedFiles& files, const morvane::BatchArguments& arguments,
                            morvane::RunOptions options, Summarized summarized) {
  const morvane::RunFolders folders = directory.run();
  PrintedReport report(reporter, form, directory, arguments, summarized != Summarized::kNever);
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
    if (reporter.report_failed()) return {kFailed, 0, 0};  // the summary could not be read either
  }
  progress_of_run.reset();
  const int status = report.failures > 0 ? kFailed : report.rejected == 0 ? kAllConverted : kSomeRejected;
  const FolderOutcome outcome{status, report.rejected + report.failures, report.up_to_date};
  if (summarized == Summarized::kHere) form.FolderSummary(directory.operand, SummaryOf(outcome, options.update));
  return outcome;
}

// Converts the listed files of one folder, into itself or into its output
// folder: the listing's line, a line for each file, and the outcome.
FolderOutcome ConvertFolder(morvane::BatchReporter& reporter, morvane::ReportForm& form, const FolderRun& folder,
                            const morvane::ListedFiles& files, const morvane::BatchArguments& arguments,
                            Summarized summarized) {
  morvane::RunOptions options = OptionsOf(arguments);
  // The outputs of every folder that writes there meet in one folder.
  if (folder.output != nullptr) options.shared_output = &folder.output->shared;
  if (folder.beside_inputs != nullptr) options.shared_output = folder.beside_inputs;
  if (!arguments.quiet) form.Listing(folder.operand, files.size());
  return ConvertListed(reporter, form, folder, files, arguments, options, summarized);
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
    const ListedFolder listed = ListFolder(opened[i].input, morvane::WithoutFiles::kEmptyList, output == nullptr);
    if (!arguments.quiet) form.Listing(opened[i].operand, listed.files.size());
    morvane::RunOptions first = options;
    first.update = true;
    first.shared_output = output != nullptr ? &output->shared : listed.beside.get();
    ConvertListed(reporter, form, opened[i].view(), listed.files, arguments, first, Summarized::kHere);
    if (reporter.report_failed()) return kFailed;
  }
  size_t last_headed = opened.size() - 1;
  for (;;) {
    for (const morvane::FolderChanges& changes : watch.Wait()) {
      // Lost changes: the folder is looked at again, as a first run does.
      const morvane::ListedFiles files = changes.rescan
                                                         ? morvane::ListInputFiles(opened[changes.folder].input, morvane::WithoutFiles::kEmptyList)
                                                         : morvane::InputFilesAmong(changes.done);
      if (files.empty()) continue;
      if (headed && changes.folder != last_headed) {
        form.Heading(opened[changes.folder].operand, false);
        last_headed = changes.folder;
      }
      morvane::RunOptions arrived = options;
      arrived.update = changes.rescan;
      ConvertListed(reporter, form, opened[changes.folder].view(), files, arguments, arrived, Summarized::kNever);
      if (reporter.report_failed()) return kFailed;
    }
  }
}

// The output folders below the -o folder that the folders of trees write
// to: OUT/A/B for the folder A/B below a directory operand, made as needed
// (in a dry run only looked for: one that is not there is a folder still
// to be made). With several operands, A/B of each writes to one OUT/A/B,
// opened once, so that no output is written twice.
class OutputTree {
 public:
  OutputTree(OutputFolder& root, bool dry_run, bool kept) : root_(root), dry_run_(dry_run), kept_(kept) {}

  // The output folder of the folder `names` below an operand.
  OutputFolder& Below(const std::vector<std::string>& names) {
    if (names.empty()) return root_;
    if (const auto known = opened_.find(names); known != opened_.end()) return *known->second;
    std::optional<morvane::Folder> reached;  // the deepest folder that is there
    std::string path = root_.folder.path();
    std::string reported = root_.reported;
    bool there = true;
    for (const std::string& name : names) {
      const morvane::Folder& parent = reached ? *reached : root_.folder;
      const std::string next_path = morvane::PathInFolder(path, name);
      if (there && dry_run_) {
        std::optional<morvane::Folder> found = morvane::NamingFailures(
            next_path, "cannot open", [&] { return morvane::Folder::OpenSubfolderIfThere(parent, name); },
            morvane::StepOf::kFolder);
        there = found.has_value();
        if (there) reached.emplace(std::move(*found));
      } else if (there) {
        morvane::Folder made = morvane::NamingFailures(
            next_path, "cannot create", [&] { return morvane::Folder::MakeSubfolder(parent, name); },
            morvane::StepOf::kFolder);
        reached.emplace(std::move(made));
      }
      path = next_path;
      reported = morvane::PathInFolder(reported, name);
    }
    auto output = std::make_unique<OutputFolder>(there ? std::move(*reached) : morvane::Folder::ToBeMade(path),
                                                 std::move(reported));
    OutputFolder& below = *output;
    if (kept_) {
      opened_.emplace(names, std::move(output));
    } else {
      last_ = std::move(output);  // a single tree writes to each folder once
    }
    return below;
  }

 private:
  OutputFolder& root_;
  const bool dry_run_;
  const bool kept_;
  std::map<std::vector<std::string>, std::unique_ptr<OutputFolder>> opened_;
  std::unique_ptr<OutputFolder> last_;
};

// How a folder below an operand is named in the report: its path from the
// operand ("." for none: the path from the current directory).
std::string ReportedFolder(const std::string& operand, const std::vector<std::string>& names) {
  std::string reported = operand;
  for (const std::string& name : names) reported = reported.empty() ? name : morvane::PathInFolder(reported, name);
  return reported;
}

// Each directory in order, as a run of its own, or with --recursive each
// folder of its tree; the status is the worst of them. Without
// --keep-going, a folder that fails ends the tool there.
class Run {
 public:
  Run(morvane::BatchReporter& reporter, morvane::ReportForm& form, const morvane::BatchArguments& arguments)
      : reporter_(reporter),
        form_(form),
        arguments_(arguments),
        directories_(DirectoriesOf(arguments)),
        headed_(directories_.size() > 1 || arguments.recursive),
        output_(OpenOutputFolder(arguments)) {
    if (output_ != nullptr && arguments.recursive) {
      output_tree_.emplace(*output_, arguments.dry_run, directories_.size() > 1);
    }
  }

  int operator()() {
    for (const std::string& directory : directories_) {
      const bool go_on = arguments_.recursive ? ConvertTree(directory) : ConvertDirectory(directory);
      if (!go_on) break;
    }
    if (reporter_.report_failed()) return kFailed;  // nothing more could be told
    if (arguments_.recursive) form_.RunSummary(SummaryOf(total_, arguments_.update));
    return total_.status;
  }

 private:
  // Converts a directory operand as a run of its own; false where the
  // tool stops there.
  bool ConvertDirectory(const std::string& directory) {
    bool headed_here = false;
    const auto heading = [&] {
      if (headed_ && !std::exchange(headed_here, true)) Heading(directory);
    };
    return Told(directory, heading, [&] {
      const DirectoryFolders folders = OpenDirectory(directory, output_.get());
      // A folder named again, by the same path or another, is converted
      // once: a second run would only claim its outputs again.
      if (!FirstTime(folders.input)) return true;
      heading();
      const ListedFolder listed = ListFolder(folders.input, morvane::WithoutFiles::kFailure, folders.output == nullptr);
      FolderRun run = folders.view();
      run.beside_inputs = listed.beside.get();
      return Counted(ConvertFolder(reporter_, form_, run, listed.files, arguments_, Summarized::kHere));
    });
  }

  // Converts every folder of a directory operand's tree that holds input
  // files, each under its heading; one without any is passed over, and a
  // tree without any is a failure, as a folder without any is.
  bool ConvertTree(const std::string& directory) {
    std::optional<morvane::FolderTree> tree;
    bool any_files = false;
    const size_t errors_before = total_.errors;
    std::string root_path;
    const auto no_heading = [] {};
    if (!Told(directory, no_heading, [&] {
          morvane::Folder root = OpenDirectoryFolder(directory);
          root_path = root.path();
          std::optional<morvane::EntryStatus> output;
          if (output_ != nullptr) output = morvane::StatusOfFolder(output_->folder);
          tree.emplace(std::move(root), output);
          return true;
        })) {
      return false;
    }
    for (bool ended = false; !ended;) {
      std::string reported = directory;
      const bool go_on = Told(reported, no_heading, [&] {
        const morvane::Folder* const folder = tree->Next();
        ended = folder == nullptr;
        if (ended) return true;
        const std::vector<std::string> names = tree->RelativeNames();
        reported = ReportedFolder(directory, names);
        if (!FirstTime(*folder)) return true;
        ListedFolder listed;
        try {
          listed = ListFolder(*folder, morvane::WithoutFiles::kEmptyList, !output_tree_);
        } catch (const morvane::Failure&) {
          tree->PassOverWhatIsBelow();  // its subfolders cannot be listed either
          throw;
        }
        if (listed.files.empty()) return true;
        any_files = true;
        if (!arguments_.quiet) Heading(reported);
        OutputFolder* const output = output_tree_ ? &output_tree_->Below(names) : nullptr;
        return Counted(ConvertFolder(reporter_, form_, {reported, *folder, output, listed.beside.get()}, listed.files,
                                     arguments_, Summarized::kForTheWholeRun));
      });
      if (!go_on) return false;
    }
    // A tree whose folders failed may have files in them.
    if (any_files || total_.errors > errors_before) return true;
    return Told(directory, no_heading, [&]() -> bool {
      throw morvane::Failure(morvane::NoInputFilesMessage(root_path));
    });
  }

  // Runs `convert` for `folder`: a failure that ends it (the folder could
  // not be opened or listed) is told, under the heading, and counted; false
  // where the tool stops.
  template <class Heading, class Convert>
  bool Told(const std::string& folder, const Heading& heading, const Convert& convert) {
    try {
      const bool go_on = convert();
      return go_on && !reporter_.report_failed();
    } catch (const morvane::Failure& failure) {
      if (reporter_.report_failed()) {
        reporter_.PrintFailure(failure);
        return false;  // nothing more can be told
      }
      heading();
      form_.Failed(folder, failure);
      FolderOutcome failed;
      failed.status = kFailed;
      failed.errors = 1;
      return Counted(failed) && !reporter_.report_failed();
    }
  }

  // Adds a folder's outcome to the run's; false where the tool stops.
  bool Counted(const FolderOutcome& outcome) {
    total_.status = std::max(total_.status, outcome.status);
    total_.errors += outcome.errors;
    total_.up_to_date += outcome.up_to_date;
    if (reporter_.report_failed()) return false;  // nothing more can be told
    return outcome.status != kFailed || arguments_.keep_going;
  }

  // Whether the folder is met for the first time, whatever path reached it.
  bool FirstTime(const morvane::Folder& folder) {
    const morvane::EntryStatus identity = morvane::StatusOfFolder(folder);
    return converted_.emplace(identity.device, identity.file).second;
  }

  void Heading(const std::string& folder) { form_.Heading(folder, std::exchange(first_heading_, false)); }

  morvane::BatchReporter& reporter_;
  morvane::ReportForm& form_;
  const morvane::BatchArguments& arguments_;
  const std::vector<std::string> directories_;
  const bool headed_;
  const std::unique_ptr<OutputFolder> output_;
  std::optional<OutputTree> output_tree_;
  std::set<std::pair<uint64_t, uint64_t>> converted_;  // the folders converted so far
  bool first_heading_ = true;
  FolderOutcome total_;
};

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
      arguments.json ? morvane::JsonReportForm(reporter) : morvane::TextReportForm(reporter);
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
      status = arguments.watch ? Watch(reporter, *form, arguments) : Run(reporter, *form, arguments)();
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
