// SPDX-License-Identifier: MIT
// What both systems' folder watches share.
#include "folder_watch.h"

#include <iterator>
#include <utility>

#include "failure.h"
#include "watch_ended.h"
#include "watched_looks.h"
#include "watched_tree.h"

namespace morvane {

// Turns a caller's options into the rules a folder watch decides by, and does the steps of
// watching that need no system-specific call. The queries about a place read the decisions held in
// the watch's state. Looks and version checks read the folder afresh, and their failures carry the
// folder's path and the watch step. Changes gather per folder in the tree until they are taken,
// which empties it.
WatchRules RulesOf(FolderWatch::Considered considered, FolderWatch::Subfolders subfolders, const Polling& polling,
                   WriterChecks writer_checks) {
  WatchRules rules;
  rules.considered = std::move(considered);
  rules.tells_subfolders = subfolders == FolderWatch::Subfolders::kTold;
  // With no interval given this is 2000 ms; a given 500 ms is kept as it is.
  rules.poll_interval = polling.every.value_or(kDefaultPollInterval);
  rules.first_writer_check = writer_checks.first;
  rules.last_writer_check = writer_checks.last;
  return rules;
}

std::optional<std::string> FolderWatch::PolledBecause(size_t place) const {
  return DecisionsOf(*state_).PolledBecause(place);
}
std::optional<size_t> FolderWatch::ParentOf(size_t place) const {
  const WatchDecisions& decisions = DecisionsOf(*state_);
  // A folder the watch began with has no parent, so its place must not reach the decisions'
  // ParentOf.
  if (!decisions.IsSubfolder(place)) return std::nullopt;
  return decisions.ParentOf(place);
}
const std::string& FolderWatch::NameOf(size_t place) const { return DecisionsOf(*state_).NameOf(place); }
std::chrono::milliseconds FolderWatch::PollInterval() const { return DecisionsOf(*state_).rules().poll_interval; }

WatchedSystem::Look LookAtFolder(const Folder& folder, const WatchRules& rules) {
  return NamingFailures(folder.path(), kWatchStep, [&] {
    WatchedSystem::Look look;
    ForEachDirectoryEntry(folder, [&](std::string_view name) {
      // Filtering by name first spares unwanted entries the status call.
      if (!rules.considered(name)) return;
      const std::string disk_name(name);
      // Gone since the listing: the next look finds it no more either.
      if (const std::optional<EntryStatus> status = StatusOf(folder, disk_name); status && status->regular) {
        look.files.emplace(disk_name, VersionOf(*status));
      }
    });
    if (rules.tells_subfolders) {
      // Subfolders do not pass through `considered`, which picks files only.
      ForEachSubfolder(folder, [&](std::string_view name) { look.subfolders.emplace(name); });
    }
    return look;
  }, StepOf::kFolder);
}

std::optional<FileVersion> VersionInFolder(const Folder& folder, const std::string& name) {
  const std::optional<EntryStatus> status =
      NamingFailures(folder.path(), kWatchStep, [&] { return StatusOf(folder, name); }, StepOf::kFolder);
  if (!status) return std::nullopt;
  return VersionOf(*status);
}

void ThrowWatchEnded(const std::string& folder, std::string_view message) {
  Failure failure{std::string(message)};
  failure.AddFolderContext(folder, kWatchStep);
  throw failure;
}

std::vector<FolderChanges> WatchedTree::TakeChanges() {
  std::vector<FolderChanges> gone;
  std::vector<FolderChanges> changed;
  for (auto& [place, changes] : told_) {
    if (changes.gone) {
      // A gone folder's record moves whole, with any files done in it; one with nothing to tell is
      // dropped below.
      gone.push_back(std::move(changes));
    } else if (changes.rescan || !changes.done.empty() || !changes.subfolders_came.empty()) {
      changed.push_back(std::move(changes));
    }
  }
  told_.clear();
  // If the records stand as A changed, B gone, C changed, the caller gets B, A, C.
  gone.insert(gone.end(), std::make_move_iterator(changed.begin()), std::make_move_iterator(changed.end()));
  return gone;
}

}  // namespace morvane
