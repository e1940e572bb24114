// SPDX-License-Identifier: MIT
#pragma once

// What the batch tool's runs over folders share, whether a batch run or a
// watch drives them: the folders a run reads and writes, the run of one
// folder's listed files with its report, and what became of it.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch_command_line.h"
#include "batch_reporter.h"
#include "conversion_run.h"
#include "file_list.h"
#include "folder.h"
#include "process.h"
#include "report_form.h"

namespace morvane {

// The exit statuses.
inline constexpr int kAllConverted = 0;
inline constexpr int kSomeRejected = 1;
inline constexpr int kFailed = 2;

// An output folder, open once for every run that writes there, with what
// those runs share there.
struct OutputFolder {
  OutputFolder(Folder opened, std::string reported_as)
      : folder(std::move(opened)), shared(folder), reported(std::move(reported_as)) {}
  Folder folder;
  SharedOutputFolder shared;
  std::string reported;  // as the report names it
};

// One folder's run: the folder, as the report names it, and where its
// outputs go.
struct FolderRun {
  const std::string& operand;  // empty for the current directory
  const Folder& input;
  OutputFolder* output;  // none: beside the inputs
  // Beside the inputs, what the run writes there, read with the inputs'
  // listing; none: the run reads it itself.
  SharedOutputFolder* beside_inputs = nullptr;
  RunFolders run() const { return {input, output != nullptr ? output->folder : input}; }
  const std::string& output_folder() const { return output != nullptr ? output->reported : operand; }
  // What the runs into its output folder share there, where it is known.
  SharedOutputFolder* shared_output() const { return output != nullptr ? &output->shared : beside_inputs; }
};

// A directory operand's folders, open for its runs: its own, and the
// output folder when -o names one.
struct DirectoryFolders {
  std::string operand;  // as given: empty for the current directory
  Folder input;
  OutputFolder* output;
  FolderRun view() const { return {operand, input, output}; }
};

// A folder's input files and, where its outputs go beside them, what its
// run writes there, read in the same listing: the folder is read once.
struct ListedFolder {
  ListedFiles files;
  std::unique_ptr<SharedOutputFolder> beside;  // none: the outputs go elsewhere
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
struct EndedMidRun : EndRequested {
  explicit EndedMidRun(const FolderOutcome& outcome) : so_far(outcome) {}
  FolderOutcome so_far;
};

// How a folder's run ends its report: with its own summary line; without
// one, telling each file it leaves up to date (a folder of a tree, whose
// run has one summary for all); or telling only what it converts, rejects
// or fails (a watch's runs after its first).
enum class Summarized { kHere, kForTheWholeRun, kNever };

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
    std::optional<Folder> reached;  // the deepest folder that is there
    std::string path = root_.folder.path();
    std::string reported = root_.reported;
    bool there = true;
    for (const std::string& name : names) {
      const Folder& parent = reached ? *reached : root_.folder;
      const std::string next_path = PathInFolder(path, name);
      if (there && dry_run_) {
        std::optional<Folder> found = NamingFailures(
            next_path, "cannot open", [&] { return Folder::OpenSubfolderIfThere(parent, name); },
            StepOf::kFolder);
        there = found.has_value();
        if (there) reached.emplace(std::move(*found));
      } else if (there) {
        Folder made = NamingFailures(
            next_path, "cannot create", [&] { return Folder::MakeSubfolder(parent, name); },
            StepOf::kFolder);
        reached.emplace(std::move(made));
      }
      path = next_path;
      reported = PathInFolder(reported, name);
    }
    auto output = std::make_unique<OutputFolder>(there ? std::move(*reached) : Folder::ToBeMade(path),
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

// The output folder of the run, when -o names one. Where nothing is at its
// path yet it is made, as mkdir makes it (its parent must be there; a dry
// run only names it).
std::unique_ptr<OutputFolder> OpenOutputFolder(const BatchArguments& arguments);

ListedFolder ListFolder(const Folder& folder, WithoutFiles without_files, bool outputs_beside);

// `directory` empty: the current directory.
Folder OpenDirectoryFolder(const std::string& directory);

DirectoryFolders OpenDirectory(const std::string& directory, OutputFolder* output);

// A summary line's counts; what --update left alone is counted with it.
ReportForm::Summary SummaryOf(const FolderOutcome& outcome, bool update);

// The summary of a run that a request to end stopped: what it did so far,
// with the status the end gives.
ReportForm::Summary SummaryOfEnded(const FolderOutcome& so_far, bool update);

RunOptions OptionsOf(const BatchArguments& arguments);

// Converts `files` of a folder: a line for each, then the summary line
// where it is summarized here.
FolderOutcome ConvertListed(BatchReporter& reporter, ReportForm& form, const FolderRun& directory,
                            const ListedFiles& files, const BatchArguments& arguments,
                            RunOptions options, Summarized summarized,
                            std::function<void()> heading = nullptr);

// Converts the listed files of one folder, into itself or into its output
// folder: the listing's line, a line for each file, and the outcome.
// `options` are the arguments' (OptionsOf) with what the folder's place
// adds.
FolderOutcome ConvertFolder(BatchReporter& reporter, ReportForm& form, const FolderRun& folder,
                            const ListedFiles& files, const BatchArguments& arguments, RunOptions options,
                            Summarized summarized);

// The directories named, or the current one.
std::vector<std::string> DirectoriesOf(const BatchArguments& arguments);

// How a folder below an operand is named in the report: its path from the
// operand ("." for none: the path from the current directory).
std::string ReportedFolder(const std::string& operand, const std::vector<std::string>& names);

}  // namespace morvane
