// SPDX-License-Identifier: MIT
#include "folder_runs.h"

#include <algorithm>
#include <utility>

#include "failure.h"
#include "system_errors.h"

namespace morvane {

namespace {

// A file given as a folder is said to be one: the system's word for it
// would be the message table's "Invalid filename".
constexpr std::string_view kNotAFolderMessage = "Not a folder";

// The folder an operand names, found from where the tool was started; a
// failure names the operand as it was given.
Folder OpenFolderNamed(const std::string& path) {
  return NamingFailures(path, "cannot open", [&] {
    if (KindOfPath(path) == PathKind::kOther) throw Failure(std::string(kNotAFolderMessage));
    return Folder::Open(path);
  });
}

// An event per file, in the report's form, with the names as they are on
// disk.
class PrintedReport : public RunReport {
 public:
  // `tells_up_to_date`: whether each file left up to date is told (a
  // watch's later runs tell only what they convert or fail).
  // `heading`, where given, is told before the first line, if any.
  PrintedReport(BatchReporter& reporter, ReportForm& form, const FolderRun& run,
                const BatchArguments& arguments, bool tells_up_to_date, std::function<void()> heading)
      : reporter_(reporter),
        form_(form),
        folder_(run.operand),
        output_folder_(run.output_folder()),
        arguments_(arguments),
        tells_up_to_date_(tells_up_to_date),
        heading_(std::move(heading)) {}

  void Rejected(size_t, const ListedFile& file) override {
    FileDone();
    if (!arguments_.quiet) {
      BeforeLine();
      form_.Rejected(folder_, file);
    }
    ++rejected;
  }
  void Written(size_t, const ListedFile& file, const std::string& output_file) override {
    FileDone();
    if (!arguments_.quiet) {
      BeforeLine();
      form_.Written(folder_, file, {output_folder_, output_file}, arguments_.dry_run);
    }
  }
  void Failed(const Failure& failure) override {
    if (!failure.about_folder()) FileDone();
    BeforeLine();
    form_.Failed(folder_, failure);
    CountFailure();
  }
  void UpToDate(size_t, const ListedFile& file, const std::string& output_file) override {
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

  BatchReporter& reporter_;
  ReportForm& form_;
  const std::string& folder_;
  const std::string& output_folder_;
  const BatchArguments& arguments_;
  const bool tells_up_to_date_;
  std::function<void()> heading_;
};

// What a folder's report counts so far.
FolderOutcome OutcomeOf(const PrintedReport& report) {
  const int status = report.failures > 0 ? kFailed : report.rejected == 0 ? kAllConverted : kSomeRejected;
  return {status, report.rejected + report.failures, report.up_to_date};
}

}  // namespace


std::unique_ptr<OutputFolder> OpenOutputFolder(const BatchArguments& arguments) {
  const std::string& path = arguments.output_dir;
  if (path.empty()) return nullptr;
  if (KindOfPath(path) != PathKind::kMissing) {
    return std::make_unique<OutputFolder>(OpenFolderNamed(path), path);
  }
  // "out/" names the folder "out"; a drive ("Q:") is never a name to make.
  std::string trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\') &&
         FolderPartOf(trimmed) == trimmed) {
    trimmed.pop_back();
  }
  // FolderPartOf gives "." for a bare name, else the path up to and with
  // its last separator.
  const std::string parent = FolderPartOf(trimmed);
  const std::string name = parent == "." ? trimmed : trimmed.substr(parent.size());
  if (name.empty() || name == "." || name == "..") return std::make_unique<OutputFolder>(OpenFolderNamed(path), path);
  if (arguments.dry_run) return std::make_unique<OutputFolder>(Folder::ToBeMade(path), path);
  const Folder in = OpenFolderNamed(parent);
  return std::make_unique<OutputFolder>(
      NamingFailures(path, "cannot create", [&] { return Folder::MakeSubfolder(in, name); },
                              StepOf::kFolder),
      path);
}



ListedFolder ListFolder(const Folder& folder, WithoutFiles without_files, bool outputs_beside) {
  ListedFolder listed;
  if (outputs_beside) listed.beside = std::make_unique<SharedOutputFolder>(folder);
  listed.files = ListInputFiles(folder, without_files, listed.beside.get());
  return listed;
}

Folder OpenDirectoryFolder(const std::string& directory) {
  return OpenFolderNamed(directory.empty() ? std::string(".") : directory);
}
DirectoryFolders OpenDirectory(const std::string& directory, OutputFolder* output) {
  return {directory, OpenDirectoryFolder(directory), output};
}




ReportForm::Summary SummaryOf(const FolderOutcome& outcome, bool update) {
  ReportForm::Summary summary;
  summary.errors = outcome.errors;
  if (update) summary.up_to_date = outcome.up_to_date;
  summary.status = outcome.status;
  return summary;
}

ReportForm::Summary SummaryOfEnded(const FolderOutcome& so_far, bool update) {
  ReportForm::Summary summary = SummaryOf(so_far, update);
  summary.status = std::max(so_far.status, RequestedEndStatus());
  return summary;
}

RunOptions OptionsOf(const BatchArguments& arguments) {
  RunOptions options;
  options.keep_going = arguments.keep_going;
  options.update = arguments.update;
  options.sync = arguments.sync;
  return options;
}



FolderOutcome ConvertListed(BatchReporter& reporter, ReportForm& form, const FolderRun& directory,
                            const ListedFiles& files, const BatchArguments& arguments,
                            RunOptions options, Summarized summarized,
                            std::function<void()> heading) {
  const RunFolders folders = directory.run();
  PrintedReport report(reporter, form, directory, arguments, summarized != Summarized::kNever, std::move(heading));
  // The progress line follows this run, and is gone before its summary,
  // however the run ends.
  struct ProgressOfRun {
    ProgressOfRun(BatchReporter& reporter, size_t total) : reporter(reporter) { reporter.StartRun(total); }
    ~ProgressOfRun() { reporter.EndRun(); }
    BatchReporter& reporter;
  };
  std::optional<ProgressOfRun> progress_of_run(std::in_place, reporter, files.size());
  options.bytes_read = reporter.bytes_read();
  // The summary closes every run that started, also one that a failure
  // ended; it counts failed files with the rejected ones.
  try {
    if (arguments.dry_run) {
      CheckFiles(files, folders, report, options);
    } else {
      ConvertFilesAhead(files, folders, UsableProcessorCount(), report, options);
    }
  } catch (const Failure& failure) {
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
  } catch (const EndRequested&) {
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

FolderOutcome ConvertFolder(BatchReporter& reporter, ReportForm& form, const FolderRun& folder,
                            const ListedFiles& files, const BatchArguments& arguments, RunOptions options,
                            Summarized summarized) {
  // The outputs of every folder that writes there meet in one folder.
  options.shared_output = folder.shared_output();
  if (!arguments.quiet) form.Listing(folder.operand, files.size());
  return ConvertListed(reporter, form, folder, files, arguments, options, summarized);
}

std::vector<std::string> DirectoriesOf(const BatchArguments& arguments) {
  std::vector<std::string> directories = arguments.directories;
  if (directories.empty()) directories.emplace_back();
  return directories;
}


std::string ReportedFolder(const std::string& operand, const std::vector<std::string>& names) {
  std::string reported = operand;
  for (const std::string& name : names) reported = reported.empty() ? name : PathInFolder(reported, name);
  return reported;
}

}  // namespace morvane
