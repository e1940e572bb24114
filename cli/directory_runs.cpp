// SPDX-License-Identifier: MIT
#include "directory_runs.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "failure.h"
#include "folder_runs.h"
#include "folder_tree.h"
#include "unflushed_outputs.h"

namespace morvane {

namespace {

class Run {
 public:
  Run(BatchReporter& reporter, ReportForm& form, const BatchArguments& arguments)
      : reporter_(reporter),
        form_(form),
        arguments_(arguments),
        directories_(DirectoriesOf(arguments)),
        headed_(directories_.size() > 1 || arguments.recursive),
        output_(OpenOutputFolder(arguments)) {
    if (output_ != nullptr && arguments.recursive) {
      output_tree_ = std::make_unique<OutputTree>(*output_, arguments.dry_run, directories_.size() > 1);
    }
  }

  int operator()() {
    try {
      for (const std::string& directory : directories_) {
        const bool go_on = arguments_.recursive ? ConvertTree(directory) : ConvertDirectory(directory);
        if (!go_on) break;
      }
      // Every operand's outputs were in the one output folder.
      if (output_unflushed_ && SettlesRecords(total_.status == kFailed)) {
        Told(arguments_.output_dir, [] {}, [&] {
          output_unflushed_->Succeeded();
          return true;
        });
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
      std::unique_ptr<UnflushedOutputsOfRun> own_unflushed;
      const UnflushedOutputsOfRun& unflushed = UnflushedOutputsOf(folders.input, own_unflushed);
      const ListedFolder listed = ListFolder(folders.input, WithoutFiles::kFailure, folders.output == nullptr);
      FolderRun run = folders.view();
      run.beside_inputs = listed.beside.get();
      const FolderOutcome outcome =
          ConvertFolder(reporter_, form_, run, listed.files, arguments_, OptionsBelow(unflushed, {}), Summarized::kHere);
      if (own_unflushed && SettlesRecords(outcome.status == kFailed)) own_unflushed->Succeeded();
      return Counted(outcome);
    });
  }

  // Converts every folder of a directory operand's tree that holds input
  // files, each under its heading; one without any is passed over, and a
  // tree without any is a failure, as a folder without any is.
  bool ConvertTree(const std::string& directory) {
    std::optional<FolderTree> tree;
    bool any_files = false;
    const size_t errors_before = total_.errors;
    std::string root_path;
    const auto no_heading = [] {};
    std::unique_ptr<UnflushedOutputsOfRun> own_unflushed;
    const UnflushedOutputsOfRun* unflushed = nullptr;
    if (!Told(directory, no_heading, [&] {
          auto root = std::make_shared<const Folder>(OpenDirectoryFolder(directory));
          root_path = root->path();
          std::optional<EntryStatus> output;
          if (output_ != nullptr) output = StatusOfFolder(output_->folder);
          unflushed = &UnflushedOutputsOf(*root, own_unflushed);
          tree.emplace(std::move(root), output);
          return true;
        })) {
      return false;
    }
    for (bool ended = false; !ended;) {
      std::string reported = directory;
      const bool go_on = Told(reported, no_heading, [&] {
        std::shared_ptr<const Folder> folder;
        try {
          folder = tree->Next();
        } catch (const Failure&) {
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
          listed = ListFolder(*folder, WithoutFiles::kEmptyList, !output_tree_);
        } catch (const Failure&) {
          tree->PassOverWhatIsBelow();  // its subfolders cannot be listed either
          throw;
        }
        if (listed.files.empty()) return true;
        any_files = true;
        if (!arguments_.quiet) Heading(reported);
        OutputFolder* const output = output_tree_ ? &output_tree_->Below(names) : nullptr;
        return Counted(ConvertFolder(reporter_, form_, {reported, *folder, output, listed.beside.get()}, listed.files,
                                     arguments_, OptionsBelow(*unflushed, names), Summarized::kForTheWholeRun));
      });
      if (!go_on) return false;
    }
    if (own_unflushed && SettlesRecords(total_.errors > errors_before)) {
      if (!Told(directory, no_heading, [&] {
            own_unflushed->Succeeded();
            return true;
          })) {
        return false;
      }
    }
    // A tree whose folders failed may have files in them.
    if (any_files || total_.errors > errors_before) return true;
    return Told(directory, no_heading, [&]() -> bool {
      throw Failure(NoInputFilesMessage(root_path));
    });
  }

  // What the run does about unflushed outputs in the output folder of an
  // operand whose folder is `input`: the run's own, where every operand
  // writes into one output folder, else one kept in `own` for this operand.
  const UnflushedOutputsOfRun& UnflushedOutputsOf(const Folder& input, std::unique_ptr<UnflushedOutputsOfRun>& own) {
    const RunOptions options = OptionsOf(arguments_);
    if (output_ == nullptr) {
      own = std::make_unique<UnflushedOutputsOfRun>(input, arguments_.recursive, options);
      return *own;
    }
    if (!output_unflushed_) {
      output_unflushed_ = std::make_unique<UnflushedOutputsOfRun>(output_->folder, arguments_.recursive, options);
    }
    return *output_unflushed_;
  }

  // Whether a run that ended so settles the records of unflushed outputs it
  // covered: it converted everything it met (a dry run converts nothing).
  bool SettlesRecords(bool failed) const { return !arguments_.dry_run && !failed && !reporter_.report_failed(); }

  // The run's options for the folder `names` below an operand.
  RunOptions OptionsBelow(const UnflushedOutputsOfRun& unflushed, const std::vector<std::string>& names) const {
    RunOptions options = OptionsOf(arguments_);
    unflushed.Apply(options, names);
    return options;
  }

  // Runs `convert` for `folder`: a failure that ends it (the folder could
  // not be opened or listed) is told, under the heading, and counted; false
  // where the tool stops.
  template <class Heading, class Convert>
  bool Told(const std::string& folder, const Heading& heading, const Convert& convert) {
    try {
      const bool go_on = convert();
      return go_on && !reporter_.report_failed();
    } catch (const Failure& failure) {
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
  bool FirstTime(const Folder& folder) {
    const EntryStatus identity = StatusOfFolder(folder);
    return converted_.emplace(identity.device, identity.file).second;
  }

  void Heading(const std::string& folder) { form_.Heading(folder, std::exchange(first_heading_, false)); }

  BatchReporter& reporter_;
  ReportForm& form_;
  const BatchArguments& arguments_;
  const std::vector<std::string> directories_;
  const bool headed_;
  const std::unique_ptr<OutputFolder> output_;
  std::unique_ptr<OutputTree> output_tree_;
  std::unique_ptr<UnflushedOutputsOfRun> output_unflushed_;  // where every operand writes into output_
  std::set<std::pair<uint64_t, uint64_t>> converted_;  // the folders converted so far
  bool first_heading_ = true;
  FolderOutcome total_;
};

}  // namespace

int ConvertDirectories(BatchReporter& reporter, ReportForm& form, const BatchArguments& arguments) {
  return Run(reporter, form, arguments)();
}

}  // namespace morvane
