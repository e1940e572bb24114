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
// A folder of a tree's watch past the room the limit of open files leaves.
constexpr std::string_view kNoRoomToWatchMessage = "The limit of open files leaves no room to watch more folders";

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

// The output folder of the run, when -o names one. Where nothing is at its
// path yet it is made, as mkdir makes it (its parent must be there; a dry
// run only names it).
std::unique_ptr<OutputFolder> OpenOutputFolder(const morvane::BatchArguments& arguments) {
  const std::string& path = arguments.output_dir;
  if (path.empty()) return nullptr;
  if (morvane::KindOfPath(path) != morvane::PathKind::kMissing) {
    return std::make_unique<OutputFolder>(OpenFolderNamed(path), path);
  }
  // "out/" names the folder "out"; a drive ("Q:") is never a name to make.
  std::string trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\') &&
         morvane::FolderPartOf(trimmed) == trimmed) {
    trimmed.pop_back();
  }
  // FolderPartOf gives "." for a bare name, else the path up to and with
  // its last separator.
  const std::string parent = morvane::FolderPartOf(trimmed);
  const std::string name = parent == "." ? trimmed : trimmed.substr(parent.size());
  if (name.empty() || name == "." || name == "..") return std::make_unique<OutputFolder>(OpenFolderNamed(path), path);
  if (arguments.dry_run) return std::make_unique<OutputFolder>(morvane::Folder::ToBeMade(path), path);
  const morvane::Folder in = OpenFolderNamed(parent);
  return std::make_unique<OutputFolder>(
      morvane::NamingFailures(path, "cannot create", [&] { return morvane::Folder::MakeSubfolder(in, name); },
                              morvane::StepOf::kFolder),
      path);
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
  // What the runs into its output folder share there, where it is known.
  morvane::SharedOutputFolder* shared_output() const { return output != nullptr ? &output->shared : beside_inputs; }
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
  // `heading`, where given, is told before the first line, if any.
  PrintedReport(morvane::BatchReporter& reporter, morvane::ReportForm& form, const FolderRun& run,
                const morvane::BatchArguments& arguments, bool tells_up_to_date, std::function<void()> heading)
      : reporter_(reporter),
        form_(form),
        folder_(run.operand),
        output_folder_(run.output_folder()),
        arguments_(arguments),
        tells_up_to_date_(tells_up_to_date),
        heading_(std::move(heading)) {}

  void Rejected(size_t, const morvane::ListedFile& file) override {
    FileDone();
    if (!arguments_.quiet) {
      BeforeLine();
      form_.Rejected(folder_, file);
    }
    ++rejected;
  }
  void Written(size_t, const morvane::ListedFile& file, const std::string& output_file) override {
    FileDone();
    if (!arguments_.quiet) {
      BeforeLine();
      form_.Written(folder_, file, {output_folder_, output_file}, arguments_.dry_run);
    }
  }
  void Failed(const morvane::Failure& failure) override {
    if (!failure.about_folder()) FileDone();
    BeforeLine();
    form_.Failed(folder_, failure);
    CountFailure();
  }
  void UpToDate(size_t, const morvane::ListedFile& file, const std::string& output_file) override {
    FileDone();
    if (!arguments_.quiet && tells_up_to_date_) {
      BeforeLine();
      form_.UpToDate(folder_, file, {output_folder_, output_file});
    }
    ++up_to_date;
  }
  // The heading, once, before the report's first line.
  void BeforeLine() {
    if (heading_) std::exchange(heading_, nullptr)();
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
  std::function<void()> heading_;
};

// What became of one folder's run: its exit status, and what its summary
// counts.
struct FolderOutcome {
  int status = kAllConverted;
  size_t errors = 0;
  size_t up_to_date = 0;
};

// A run that a request to end stopped, with what it did so far: its
// summary is told, and the program ends as asked.
struct EndedMidRun : morvane::EndRequested {
  explicit EndedMidRun(const FolderOutcome& outcome) : so_far(outcome) {}
  FolderOutcome so_far;
};

// A summary line's counts; what --update left alone is counted with it.
morvane::ReportForm::Summary SummaryOf(const FolderOutcome& outcome, bool update) {
  morvane::ReportForm::Summary summary;
  summary.errors = outcome.errors;
  if (update) summary.up_to_date = outcome.up_to_date;
  summary.status = outcome.status;
  return summary;
}

// The summary of a run that a request to end stopped: what it did so far,
// with the status the end gives.
morvane::ReportForm::Summary SummaryOfEnded(const FolderOutcome& so_far, bool update) {
  morvane::ReportForm::Summary summary = SummaryOf(so_far, update);
  summary.status = std::max(so_far.status, morvane::RequestedEndStatus());
  return summary;
}

morvane::RunOptions OptionsOf(const morvane::BatchArguments& arguments) {
  morvane::RunOptions options;
  options.keep_going = arguments.keep_going;
  options.update = arguments.update;
  options.sync = arguments.sync;
  return options;
}

// What a folder's report counts so far.
FolderOutcome OutcomeOf(const PrintedReport& report) {
  const int status = report.failures > 0 ? kFailed : report.rejected == 0 ? kAllConverted : kSomeRejected;
  return {status, report.rejected + report.failures, report.up_to_date};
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
                            morvane::RunOptions options, Summarized summarized,
                            std::function<void()> heading = nullptr) {
  const morvane::RunFolders folders = directory.run();
  PrintedReport report(reporter, form, directory, arguments, summarized != Summarized::kNever, std::move(heading));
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
    if (reporter.report_failed()) {
      // The report itself cannot be written: its failure goes to standard
      // error, once, and no summary follows.
      reporter.PrintFailure(failure);
      return {kFailed, 0, 0};
    }
    report.BeforeLine();
    form.Failed(directory.operand, failure);
    report.CountFailure();
    if (reporter.report_failed()) return {kFailed, 0, 0};  // the summary could not be read either
  } catch (const morvane::EndRequested&) {
    // What was done is told, and counted in the summary.
    progress_of_run.reset();
    const FolderOutcome so_far = OutcomeOf(report);
    if (summarized == Summarized::kHere && !reporter.report_failed()) {
      form.FolderSummary(directory.operand, SummaryOfEnded(so_far, options.update));
    }
    throw EndedMidRun(so_far);
  }
  progress_of_run.reset();
  const FolderOutcome outcome = OutcomeOf(report);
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
  options.shared_output = folder.shared_output();
  if (!arguments.quiet) form.Listing(folder.operand, files.size());
  return ConvertListed(reporter, form, folder, files, arguments, options, summarized);
}

// The directories named, or the current one.
std::vector<std::string> DirectoriesOf(const morvane::BatchArguments& arguments) {
  std::vector<std::string> directories = arguments.directories;
  if (directories.empty()) directories.emplace_back();
  return directories;
}

// The output folders below the -o folder that the folders of trees write
// to: OUT/A/B for the folder A/B below a directory operand, made as needed
// (in a dry run only looked for: one that is not there is a folder still
// to be made). With several operands, A/B of each writes to one OUT/A/B,
// opened once, so that no output is written twice.
class OutputTree {
 public:
  OutputTree(OutputFolder& root, bool dry_run, bool kept) : root_(root), dry_run_(dry_run), kept_(kept) {}

  // The folders it holds open.
  size_t size() const { return opened_.size() + (last_ ? 1 : 0); }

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

// --watch: a first run over each directory (converting what changed, as
// --update does; an empty directory waits for its first file), then each
// ".aqi" file converted as soon as its writer is done with it, a line for
// each, until a directory is gone (status 2) or a signal ends the tool
// (SIGTERM, as a service is stopped: status 0). One file's failure is told
// and the watch goes on; every output is on disk before it is told. With
// --recursive, every folder below each directory is watched too, each
// from the moment it comes, and what it holds then is converted; one that
// goes (removed, moved or renamed) is watched no more, and the watch goes
// on.
class Watcher {
 public:
  Watcher(morvane::BatchReporter& reporter, morvane::ReportForm& form, const morvane::BatchArguments& arguments)
      : reporter_(reporter),
        form_(form),
        arguments_(arguments),
        headed_(DirectoriesOf(arguments).size() > 1 || arguments.recursive),
        output_(OpenOutputFolder(arguments)) {
    if (output_ != nullptr && arguments.recursive) {
      output_tree_.emplace(*output_, false, true);
      passed_over_ = morvane::StatusOfFolder(output_->folder);  // not watched where it lies in a tree
    }
    options_ = OptionsOf(arguments);
    options_.keep_going = true;
    options_.sync = true;
    options_.whole_versions_only = true;
  }

  int operator()() {
    // A folder named again, by the same path or another, is watched once.
    for (const std::string& directory : DirectoriesOf(arguments_)) {
      auto folder = std::make_shared<const morvane::Folder>(OpenDirectoryFolder(directory));
      const morvane::EntryStatus identity = morvane::StatusOfFolder(*folder);
      if (!watched_.emplace(KeyOf(identity), folders_.size()).second) continue;
      folders_.push_back({directory, {}, std::move(folder), identity, std::nullopt, nullptr});
    }
    const size_t operands = folders_.size();
    std::vector<const morvane::Folder*> inputs;
    inputs.reserve(operands);
    for (const Watched& watched : folders_) inputs.push_back(watched.folder.get());
    if (arguments_.recursive) morvane::AllowMostOpenFiles();  // a folder is held open for each one watched
    // Watching before the first runs: nothing written meanwhile is missed.
    morvane::Polling polling;
    if (arguments_.poll_milliseconds) {
      polling.every = *arguments_.poll_milliseconds == 0 ? morvane::kDefaultPollInterval
                                                         : std::chrono::milliseconds(*arguments_.poll_milliseconds);
    }
    watch_.emplace(
        inputs, [](std::string_view name) { return morvane::HasInputExtension(name); },
        arguments_.recursive ? morvane::FolderWatch::Subfolders::kTold : morvane::FolderWatch::Subfolders::kNotTold,
        polling);
    for (size_t place = 0; place < operands; ++place) TellPolling(place);
    morvane::EndWithSuccessWhenAskedToTerminate();
    try {
      for (size_t place = 0; place < operands; ++place) {
        if (arguments_.recursive) {
          Walk({folders_[place].folder, place, 0, {}}, Summarized::kForTheWholeRun);
        } else {
          Heading(place);
          ConvertWhatIsThere(place, Summarized::kHere);
        }
        if (reporter_.report_failed()) return kFailed;
      }
    } catch (const EndedMidRun& ended) {
      Count(ended.so_far);
      if (arguments_.recursive && !reporter_.report_failed()) form_.RunSummary(SummaryOfEnded(first_run_, true));
      throw;
    }
    if (arguments_.recursive) form_.RunSummary(SummaryOf(first_run_, true));
    for (;;) {
      std::vector<morvane::FolderChanges> waited;
      try {
        waited = watch_->Wait();
      } catch (const morvane::Failure& failure) {
        // The end of the watch, told under the directory it was watching,
        // as a run tells a directory's failure.
        form_.Failed(OperandOf(failure), failure);
        return kFailed;
      }
      for (const morvane::FolderChanges& changes : waited) {
        if (changes.gone) {
          Forget(changes.folder);
          continue;
        }
        ConvertChanges(changes);
        for (const std::string& name : changes.subfolders_came) Came(changes.folder, name);
        if (reporter_.report_failed()) return kFailed;
      }
    }
  }

 private:
  // A watched folder: a directory operand, or with --recursive one below.
  struct Watched {
    std::string reported;            // as the report names it: its path from the operand
    std::vector<std::string> names;  // the disk names from its operand down to it
    std::shared_ptr<const morvane::Folder> folder;  // none once it is gone
    morvane::EntryStatus identity;
    std::optional<size_t> parent;    // none: an operand
    // Where its outputs go beside it: the outputs there, read once (with
    // its first listing) and kept current by its runs, so that a file that
    // arrives costs no listing of a folder that may hold a million.
    std::unique_ptr<morvane::SharedOutputFolder> beside;
  };
  using Key = std::pair<uint64_t, uint64_t>;
  static Key KeyOf(const morvane::EntryStatus& identity) { return {identity.device, identity.file}; }

  // Where a walk begins: a folder watched already (an operand's), or a
  // subfolder that came into a watched folder.
  struct WalkRoot {
    std::shared_ptr<const morvane::Folder> folder;
    std::optional<size_t> watched;  // its place, where it is watched already
    size_t parent = 0;              // else the folder it came into,
    std::string name;               // under this name
  };

  // Watches and converts the root and every folder below it, each watched
  // before its files are listed: what comes after the listing is told by
  // the watch. A folder watched already, in another place, is passed over.
  void Walk(const WalkRoot& root, Summarized summarized) {
    morvane::FolderTree tree(root.folder, passed_over_);
    std::vector<size_t> places;  // of the walk's folders, from the root down to the last one
    for (;;) {
      std::string reported = root.watched ? folders_[*root.watched].reported : ReportedBelow(root.parent, root.name);
      try {
        std::shared_ptr<const morvane::Folder> folder;
        try {
          folder = tree.Next();
        } catch (const morvane::Failure&) {
          reported = ReportedFolder(reported, tree.NamesOfLastTried());  // told as its own
          throw;
        }
        if (!folder) return;
        const std::vector<std::string> names = tree.RelativeNames();
        const size_t depth = names.size();
        std::optional<size_t> place;
        if (depth == 0 && root.watched) {
          place = root.watched;
        } else {
          const size_t parent = depth == 0 ? root.parent : places[depth - 1];
          const std::string& name = depth == 0 ? root.name : names.back();
          reported = ReportedBelow(parent, name);
          place = WatchSubfolder(parent, name, folder);
        }
        places.resize(depth);
        if (!place) {
          tree.PassOverWhatIsBelow();
          continue;
        }
        places.push_back(*place);
        try {
          ConvertWhatIsThere(*place, summarized);
        } catch (const morvane::Failure&) {
          tree.PassOverWhatIsBelow();  // its subfolders cannot be listed either
          throw;
        }
      } catch (const morvane::Failure& failure) {
        Tell(reported, failure, summarized);
      }
      if (reporter_.report_failed()) return;
    }
  }

  // Watches the subfolder `name` of the folder at `parent`; none where it
  // is watched already.
  std::optional<size_t> WatchSubfolder(size_t parent, const std::string& name,
                                       const std::shared_ptr<const morvane::Folder>& folder) {
    const morvane::EntryStatus identity = morvane::StatusOfFolder(*folder);
    if (watched_.contains(KeyOf(identity))) return std::nullopt;
    // Each folder watched holds a descriptor: the runs keep room beside
    // them, and a folder past that room is its own failure.
    if (!morvane::LeavesRoomForARun(DescriptorsHeld() + 1)) {
      morvane::NamingFailures(morvane::PathInFolder(folders_[parent].folder->path(), name), morvane::kWatchStep,
                              [] { throw morvane::Failure(std::string(kNoRoomToWatchMessage)); });
    }
    // The watch gives places in turn, as folders_ takes them.
    const size_t place = watch_->AddSubfolder({parent, name, folder.get()});
    std::vector<std::string> names = folders_[parent].names;
    names.push_back(name);
    folders_.push_back({ReportedBelow(parent, name), std::move(names), folder, identity, parent, nullptr});
    watched_.emplace(KeyOf(identity), place);
    TellPolling(place);
    return place;
  }

  // Says on standard error, once for each kind of file system, that the
  // folder at `place` is polled because of its file system, and how often:
  // a file there is converted some seconds after its writer is done.
  void TellPolling(size_t place) {
    const std::optional<std::string> because = watch_->PolledBecause(place);
    if (!because || because->empty() || !polling_told_.insert(*because).second) return;
    const auto interval = watch_->PollInterval();
    const std::string every = interval.count() % 1000 == 0 ? std::to_string(interval.count() / 1000) + " s"
                                                           : std::to_string(interval.count()) + " ms";
    reporter_.PrintError(morvane::PrintableText(folders_[place].folder->path()) + ": polled every " + every +
                         ": its file system (" + *because + ") does not tell every writer's changes");
  }

  // A subfolder that came into a watched folder: it and every folder below
  // it are watched, and what they hold is converted.
  void Came(size_t parent, const std::string& name) {
    if (!folders_[parent].folder) return;
    const std::string reported = ReportedBelow(parent, name);
    try {
      const morvane::Folder& in = *folders_[parent].folder;
      std::optional<morvane::Folder> opened = morvane::NamingFailures(
          morvane::PathInFolder(in.path(), name), "cannot open",
          [&] { return morvane::Folder::OpenSubfolderIfThere(in, name); }, morvane::StepOf::kFolder);
      if (!opened) return;  // gone again
      auto folder = std::make_shared<const morvane::Folder>(std::move(*opened));
      const morvane::EntryStatus identity = morvane::StatusOfFolder(*folder);
      if (watched_.contains(KeyOf(identity)) || (passed_over_ && identity.SameFileAs(*passed_over_))) return;
      Walk({folder, std::nullopt, parent, name}, Summarized::kNever);
    } catch (const morvane::Failure& failure) {
      Tell(reported, failure, Summarized::kNever);
    }
  }

  // Converts the files of the folder at `place` as a first run does (what
  // changed, as --update does), with the listing's line where that run
  // tells one.
  void ConvertWhatIsThere(size_t place, Summarized summarized) {
    Watched& watched = folders_[place];
    ListedFolder listed = ListFolder(*watched.folder, morvane::WithoutFiles::kEmptyList, output_ == nullptr);
    watched.beside = std::move(listed.beside);
    if (arguments_.recursive && listed.files.empty()) return;  // a folder of a tree without files is passed over
    // The first run heads each folder; a later one, only what it tells.
    std::function<void()> heading = [this, place] { Heading(place); };
    if (summarized != Summarized::kNever) std::exchange(heading, nullptr)();
    const FolderRun run = RunOf(place);
    if (!arguments_.quiet && summarized != Summarized::kNever) form_.Listing(watched.reported, listed.files.size());
    morvane::RunOptions first = options_;
    first.update = true;
    first.descriptors_held = DescriptorsHeld();
    first.shared_output = run.shared_output();
    const FolderOutcome outcome =
        ConvertListed(reporter_, form_, run, listed.files, arguments_, first, summarized, std::move(heading));
    if (summarized != Summarized::kNever) Count(outcome);
  }

  // The files a folder's writers are done with, or where changes were
  // lost, every file there (as a first run does) and in a tree every
  // subfolder not watched yet.
  void ConvertChanges(const morvane::FolderChanges& changes) {
    Watched& watched = folders_[changes.folder];
    if (!watched.folder) return;
    try {
      // Changes were lost: the outputs beside it are read again.
      if (changes.rescan && watched.beside) watched.beside = std::make_unique<morvane::SharedOutputFolder>(*watched.folder);
      const morvane::ListedFiles files =
          changes.rescan ? morvane::ListInputFiles(*watched.folder, morvane::WithoutFiles::kEmptyList)
                         : morvane::InputFilesAmong(changes.done);
      if (changes.rescan && arguments_.recursive) {
        std::vector<std::string> subfolders;
        morvane::ForEachSubfolder(*watched.folder, [&](std::string_view name) { subfolders.emplace_back(name); });
        for (const std::string& name : subfolders) Came(changes.folder, name);
      }
      if (files.empty()) return;
      morvane::RunOptions arrived = options_;
      arrived.update = changes.rescan;
      arrived.descriptors_held = DescriptorsHeld();
      const FolderRun run = RunOf(changes.folder);
      arrived.shared_output = run.shared_output();
      // Headed only where it tells something: a rescan may convert nothing.
      ConvertListed(reporter_, form_, run, files, arguments_, arrived, Summarized::kNever,
                    [this, place = changes.folder] { Heading(place); });
    } catch (const morvane::Failure& failure) {
      if (!watched.parent) throw;  // an operand that cannot be listed ends the watch
      Tell(watched.reported, failure, Summarized::kNever);
    }
  }

  // The directory operand a failure of the watch is about (by the folder it
  // names), as the report names it; the current directory's where none is.
  std::string OperandOf(const morvane::Failure& failure) const {
    for (const Watched& watched : folders_) {
      if (!watched.parent && watched.folder && watched.folder->path() == failure.file()) return watched.reported;
    }
    return {};
  }

  // The folder at `place` is gone: it is watched no more.
  void Forget(size_t place) {
    Watched& watched = folders_[place];
    if (!watched.folder) return;
    watched_.erase(KeyOf(watched.identity));
    watched.folder.reset();
    watched.names = {};  // its place is kept, its names are not needed
  }

  // The descriptors the watch holds open: its folders and output folders.
  size_t DescriptorsHeld() const {
    return watched_.size() + (output_ != nullptr ? 1 : 0) + (output_tree_ ? output_tree_->size() : 0);
  }

  // The run of the folder at `place`, into its output folder (made as
  // needed under -o with --recursive).
  FolderRun RunOf(size_t place) {
    const Watched& watched = folders_[place];
    OutputFolder* const output = output_tree_ ? &output_tree_->Below(watched.names) : output_.get();
    return {watched.reported, *watched.folder, output, watched.beside.get()};
  }

  std::string ReportedBelow(size_t parent, const std::string& name) const {
    return ReportedFolder(folders_[parent].reported, {name});
  }

  // A folder's heading, where the report has headings and the last one
  // was another folder's.
  void Heading(size_t place) {
    if (!Headed() || last_headed_ == place) return;
    form_.Heading(folders_[place].reported, std::exchange(first_heading_, false));
    last_headed_ = place;
  }

  // A folder's failure, under its own heading; counted where the run has a
  // summary.
  void Tell(const std::string& reported, const morvane::Failure& failure, Summarized summarized) {
    if (reporter_.report_failed()) {
      reporter_.PrintFailure(failure);
      return;
    }
    // A tree's failures name their folders, and are not headed: the same
    // report as a batch run's over a tree.
    if (Headed() && !arguments_.recursive) {
      form_.Heading(reported, std::exchange(first_heading_, false));
    }
    last_headed_.reset();  // what follows is headed again
    form_.Failed(reported, failure);
    if (summarized == Summarized::kNever) return;
    FolderOutcome failed;
    failed.status = kFailed;
    failed.errors = 1;
    Count(failed);
  }

  // Whether the report has headings: for several directories, and for the
  // folders of trees, but for -q (its failures name their folders).
  bool Headed() const { return headed_ && !(arguments_.recursive && arguments_.quiet); }

  void Count(const FolderOutcome& outcome) {
    first_run_.status = std::max(first_run_.status, outcome.status);
    first_run_.errors += outcome.errors;
    first_run_.up_to_date += outcome.up_to_date;
  }

  morvane::BatchReporter& reporter_;
  morvane::ReportForm& form_;
  const morvane::BatchArguments& arguments_;
  const bool headed_;
  const std::unique_ptr<OutputFolder> output_;
  std::optional<OutputTree> output_tree_;
  std::optional<morvane::EntryStatus> passed_over_;
  morvane::RunOptions options_;
  std::deque<Watched> folders_;   // by their places in the watch
  std::map<Key, size_t> watched_;  // the folders watched now, by identity
  std::optional<morvane::FolderWatch> watch_;  // after the folders: it ends before them
  std::optional<size_t> last_headed_;
  bool first_heading_ = true;
  FolderOutcome first_run_;
  std::set<std::string> polling_told_;  // the file systems whose polling was told
};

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
    try {
      for (const std::string& directory : directories_) {
        const bool go_on = arguments_.recursive ? ConvertTree(directory) : ConvertDirectory(directory);
        if (!go_on) break;
      }
    } catch (const EndedMidRun& ended) {
      Counted(ended.so_far);
      if (arguments_.recursive && !reporter_.report_failed()) {
        form_.RunSummary(SummaryOfEnded(total_, arguments_.update));
      }
      throw;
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
          auto root = std::make_shared<const morvane::Folder>(OpenDirectoryFolder(directory));
          root_path = root->path();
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
        std::shared_ptr<const morvane::Folder> folder;
        try {
          folder = tree->Next();
        } catch (const morvane::Failure&) {
          reported = ReportedFolder(directory, tree->NamesOfLastTried());  // told as its own
          throw;
        }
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
    bool end_asked = false;
    try {
      if (const auto shown = ProgressShown(arguments)) reporter.ShowProgress(*shown);
      status = arguments.watch ? Watcher(reporter, *form, arguments)() : Run(reporter, *form, arguments)();
    } catch (const morvane::EndRequested&) {
      status = morvane::RequestedEndStatus();
      end_asked = true;
    } catch (const morvane::Failure& failure) {
      if (!told([&] { form->Failed("", failure); }, &failure)) return kFailed;
    }
    // The run's end is told with the status, however the run ended.
    const bool end_told = told([&] { form->End(status); }, nullptr);
    if (end_asked) morvane::EndAsRequested();
    return end_told ? status : kFailed;
  } catch (const std::exception& failure) {  // the system out of memory
    reporter.PrintError(morvane::PrintableText(morvane::MessageOf(failure)));
    return kFailed;
  }
}
