// SPDX-License-Identifier: MIT
#include "folder_watcher.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "failure.h"
#include "folder_runs.h"
#include "unflushed_outputs.h"
#include "folder_tree.h"
#include "folder_watch.h"
#include "process.h"
#include "shell_quote.h"

namespace morvane {

namespace {

constexpr std::string_view kNoRoomToWatchMessage = "The limit of open files leaves no room to watch more folders";

class Watcher {
 public:
  Watcher(BatchReporter& reporter, ReportForm& form, const BatchArguments& arguments)
      : reporter_(reporter),
        form_(form),
        arguments_(arguments),
        headed_(DirectoriesOf(arguments).size() > 1 || arguments.recursive),
        output_(OpenOutputFolder(arguments)) {
    if (output_ != nullptr && arguments.recursive) {
      output_tree_ = std::make_unique<OutputTree>(*output_, false, true);
      passed_over_ = StatusOfFolder(output_->folder);  // not watched where it lies in a tree
    }
    options_ = OptionsOf(arguments);
    options_.keep_going = true;
    options_.sync = true;
    options_.whole_versions_only = true;
  }

  int operator()() {
    // A folder named again, by the same path or another, is watched once.
    for (const std::string& directory : DirectoriesOf(arguments_)) {
      auto folder = std::make_shared<const Folder>(OpenDirectoryFolder(directory));
      const EntryStatus identity = StatusOfFolder(*folder);
      // The watch gives the folders it begins with the places 0, 1, ...
      const size_t place = folders_.size();
      if (!watched_.emplace(KeyOf(identity), place).second) continue;
      folders_.emplace(place, Watched{directory, std::move(folder), identity, nullptr});
    }
    const size_t operands = folders_.size();
    std::vector<const Folder*> inputs;
    inputs.reserve(operands);
    for (const auto& [place, watched] : folders_) inputs.push_back(watched.folder.get());
    if (arguments_.recursive) AllowMostOpenFiles();  // a folder is held open for each one watched
    // Watching before the first runs: nothing written meanwhile is missed.
    Polling polling;
    if (arguments_.poll_milliseconds) {
      polling.every = *arguments_.poll_milliseconds == 0 ? kDefaultPollInterval
                                                         : std::chrono::milliseconds(*arguments_.poll_milliseconds);
    }
    watch_.emplace(
        inputs, [](std::string_view name) { return HasInputExtension(name); },
        arguments_.recursive ? FolderWatch::Subfolders::kTold : FolderWatch::Subfolders::kNotTold,
        polling);
    for (size_t place = 0; place < operands; ++place) TellPolling(place);
    EndWithSuccessWhenAskedToTerminate();
    try {
      for (size_t place = 0; place < operands; ++place) {
        if (arguments_.recursive) {
          Walk({folders_.at(place).folder, place, 0, {}}, Summarized::kForTheWholeRun);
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
      std::vector<FolderChanges> waited;
      try {
        waited = watch_->Wait();
      } catch (const Failure& failure) {
        // The end of the watch, told under the directory it was watching,
        // as a run tells a directory's failure.
        form_.Failed(OperandOf(failure), failure);
        return kFailed;
      }
      for (const FolderChanges& changes : waited) {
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
    std::string reported;  // as the report names it: its path from the operand
    std::shared_ptr<const Folder> folder;  // none once it is gone
    EntryStatus identity;
    // Where its outputs go beside it: the outputs there, read once (with
    // its first listing) and kept current by its runs, so that a file that
    // arrives costs no listing of a folder that may hold a million.
    std::unique_ptr<SharedOutputFolder> beside;
  };
  using Key = std::pair<uint64_t, uint64_t>;
  static Key KeyOf(const EntryStatus& identity) { return {identity.device, identity.file}; }

  // Where a walk begins: a folder watched already (an operand's), or a
  // subfolder that came into a watched folder.
  struct WalkRoot {
    std::shared_ptr<const Folder> folder;
    std::optional<size_t> watched;  // its place, where it is watched already
    size_t parent = 0;              // else the folder it came into,
    std::string name;               // under this name
  };

  // Watches and converts the root and every folder below it, each watched
  // before its files are listed: what comes after the listing is told by
  // the watch. A folder watched already, in another place, is passed over.
  void Walk(const WalkRoot& root, Summarized summarized) {
    FolderTree tree(root.folder, passed_over_);
    std::vector<size_t> places;  // of the walk's folders, from the root down to the last one
    for (;;) {
      std::string reported = root.watched ? folders_.at(*root.watched).reported : ReportedBelow(root.parent, root.name);
      try {
        std::shared_ptr<const Folder> folder;
        try {
          folder = tree.Next();
        } catch (const Failure&) {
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
        } catch (const Failure&) {
          tree.PassOverWhatIsBelow();  // its subfolders cannot be listed either
          throw;
        }
      } catch (const Failure& failure) {
        Tell(reported, failure, summarized);
      }
      if (reporter_.report_failed()) return;
    }
  }

  // Watches the subfolder `name` of the folder at `parent`; none where it
  // is watched already.
  std::optional<size_t> WatchSubfolder(size_t parent, const std::string& name,
                                       const std::shared_ptr<const Folder>& folder) {
    const EntryStatus identity = StatusOfFolder(*folder);
    if (watched_.contains(KeyOf(identity))) return std::nullopt;
    // Each folder watched holds a descriptor: the runs keep room beside
    // them, and a folder past that room is its own failure.
    if (!LeavesRoomForARun(DescriptorsHeld() + 1)) {
      NamingFailures(PathInFolder(folders_.at(parent).folder->path(), name), kWatchStep,
                              [] { throw Failure(std::string(kNoRoomToWatchMessage)); });
    }
    const size_t place = watch_->AddSubfolder({parent, name, folder.get()});
    folders_.emplace(place, Watched{ReportedBelow(parent, name), folder, identity, nullptr});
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
    reporter_.PrintError(PrintableText(folders_.at(place).folder->path()) + ": polled every " + every +
                         ": its file system (" + *because + ") does not tell every writer's changes");
  }

  // A subfolder that came into a watched folder: it and every folder below
  // it are watched, and what they hold is converted.
  void Came(size_t parent, const std::string& name) {
    if (!folders_.at(parent).folder) return;
    const std::string reported = ReportedBelow(parent, name);
    try {
      const Folder& in = *folders_.at(parent).folder;
      std::optional<Folder> opened = NamingFailures(
          PathInFolder(in.path(), name), "cannot open",
          [&] { return Folder::OpenSubfolderIfThere(in, name); }, StepOf::kFolder);
      if (!opened) return;  // gone again
      auto folder = std::make_shared<const Folder>(std::move(*opened));
      const EntryStatus identity = StatusOfFolder(*folder);
      if (watched_.contains(KeyOf(identity)) || (passed_over_ && identity.SameFileAs(*passed_over_))) return;
      Walk({folder, std::nullopt, parent, name}, Summarized::kNever);
    } catch (const Failure& failure) {
      Tell(reported, failure, Summarized::kNever);
    }
  }

  // What a power cut may have left incomplete in the folder's outputs, as
  // an update run doubts it; the records stay for an update run to settle.
  static std::vector<DoubtfulSpan> DoubtfulSpansOf(const FolderRun& run) {
    return DoubtsOfUnflushedOutputs(run.run().outputs, false).SpansFor({});
  }

  // Converts the files of the folder at `place` as a first run does (what
  // changed, as --update does), with the listing's line where that run
  // tells one.
  void ConvertWhatIsThere(size_t place, Summarized summarized) {
    Watched& watched = folders_.at(place);
    ListedFolder listed = ListFolder(*watched.folder, WithoutFiles::kEmptyList, output_ == nullptr);
    watched.beside = std::move(listed.beside);
    if (arguments_.recursive && listed.files.empty()) return;  // a folder of a tree without files is passed over
    // The first run heads each folder; a later one, only what it tells.
    std::function<void()> heading = [this, place] { Heading(place); };
    if (summarized != Summarized::kNever) std::exchange(heading, nullptr)();
    const FolderRun run = RunOf(place);
    if (!arguments_.quiet && summarized != Summarized::kNever) form_.Listing(watched.reported, listed.files.size());
    RunOptions first = options_;
    first.update = true;
    first.doubtful = DoubtfulSpansOf(run);
    first.descriptors_held = DescriptorsHeld();
    first.shared_output = run.shared_output();
    const FolderOutcome outcome =
        ConvertListed(reporter_, form_, run, listed.files, arguments_, first, summarized, std::move(heading));
    if (summarized != Summarized::kNever) Count(outcome);
  }

  // The files a folder's writers are done with, or where changes were
  // lost, every file there (as a first run does) and in a tree every
  // subfolder not watched yet.
  void ConvertChanges(const FolderChanges& changes) {
    Watched& watched = folders_.at(changes.folder);
    if (!watched.folder) return;
    try {
      // Changes were lost: the outputs beside it are read again.
      if (changes.rescan && watched.beside) watched.beside = std::make_unique<SharedOutputFolder>(*watched.folder);
      const ListedFiles files =
          changes.rescan ? ListInputFiles(*watched.folder, WithoutFiles::kEmptyList)
                         : InputFilesAmong(changes.done);
      if (changes.rescan && arguments_.recursive) {
        std::vector<std::string> subfolders;
        ForEachSubfolder(*watched.folder, [&](std::string_view name) { subfolders.emplace_back(name); });
        for (const std::string& name : subfolders) Came(changes.folder, name);
      }
      if (files.empty()) return;
      RunOptions arrived = options_;
      arrived.update = changes.rescan;
      arrived.descriptors_held = DescriptorsHeld();
      const FolderRun run = RunOf(changes.folder);
      if (changes.rescan) arrived.doubtful = DoubtfulSpansOf(run);
      arrived.shared_output = run.shared_output();
      // Headed only where it tells something: a rescan may convert nothing.
      ConvertListed(reporter_, form_, run, files, arguments_, arrived, Summarized::kNever,
                    [this, place = changes.folder] { Heading(place); });
    } catch (const Failure& failure) {
      if (!watch_->ParentOf(changes.folder)) throw;  // an operand that cannot be listed ends the watch
      Tell(watched.reported, failure, Summarized::kNever);
    }
  }

  // The directory operand a failure of the watch is about (by the folder it
  // names), as the report names it; the current directory's where none is.
  std::string OperandOf(const Failure& failure) const {
    for (const auto& [place, watched] : folders_) {
      if (!watch_->ParentOf(place) && watched.folder && watched.folder->path() == failure.file()) return watched.reported;
    }
    return {};
  }

  // The folder at `place` is gone: it is watched no more.
  void Forget(size_t place) {
    Watched& watched = folders_.at(place);
    if (!watched.folder) return;
    watched_.erase(KeyOf(watched.identity));
    watched.folder.reset();
  }

  // The descriptors the watch holds open: its folders and output folders.
  size_t DescriptorsHeld() const {
    return watched_.size() + (output_ != nullptr ? 1 : 0) + (output_tree_ ? output_tree_->size() : 0);
  }

  // The run of the folder at `place`, into its output folder (made as
  // needed under -o with --recursive).
  FolderRun RunOf(size_t place) {
    const Watched& watched = folders_.at(place);
    OutputFolder* const output = output_tree_ ? &output_tree_->Below(NamesOf(place)) : output_.get();
    return {watched.reported, *watched.folder, output, watched.beside.get()};
  }

  // The disk names from its operand down to the folder at `place`, as the
  // watch keeps where it lies.
  std::vector<std::string> NamesOf(size_t place) const {
    std::vector<std::string> names;
    for (std::optional<size_t> at = place; watch_->ParentOf(*at); at = watch_->ParentOf(*at)) {
      names.insert(names.begin(), watch_->NameOf(*at));
    }
    return names;
  }

  std::string ReportedBelow(size_t parent, const std::string& name) const {
    return ReportedFolder(folders_.at(parent).reported, {name});
  }

  // A folder's heading, where the report has headings and the last one
  // was another folder's.
  void Heading(size_t place) {
    if (!Headed() || last_headed_ == place) return;
    form_.Heading(folders_.at(place).reported, std::exchange(first_heading_, false));
    last_headed_ = place;
  }

  // A folder's failure, under its own heading; counted where the run has a
  // summary.
  void Tell(const std::string& reported, const Failure& failure, Summarized summarized) {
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

  BatchReporter& reporter_;
  ReportForm& form_;
  const BatchArguments& arguments_;
  const bool headed_;
  const std::unique_ptr<OutputFolder> output_;
  std::unique_ptr<OutputTree> output_tree_;
  std::optional<EntryStatus> passed_over_;
  RunOptions options_;
  std::map<size_t, Watched> folders_;  // by their places in the watch
  std::map<Key, size_t> watched_;  // the folders watched now, by identity
  std::optional<FolderWatch> watch_;  // after the folders: it ends before them
  std::optional<size_t> last_headed_;
  bool first_heading_ = true;
  FolderOutcome first_run_;
  std::set<std::string> polling_told_;  // the file systems whose polling was told
};

}  // namespace

int WatchDirectories(BatchReporter& reporter, ReportForm& form, const BatchArguments& arguments) {
  return Watcher(reporter, form, arguments)();
}

}  // namespace morvane
