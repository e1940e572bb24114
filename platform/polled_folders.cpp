// SPDX-License-Identifier: MIT
#include "polled_folders.h"

#include <algorithm>

#include "failure.h"

namespace morvane {

// Finds finished files by listing each added folder at intervals and comparing file versions
// between listings. Add takes the first listing as the baseline. LookDue then hands out every
// place once the shared deadline passes, and Look, called for each, merges what it finds into the
// tree's pending changes. Told feeds in files reported by other means, so that a look does not
// report them again.
PolledFolders::PolledFolders(Polling polling, FolderWatch::Considered considered, bool tells_subfolders)
    : polling_(polling),
      interval_(polling.every.value_or(kDefaultPollInterval)),
      considered_(std::move(considered)),
      tells_subfolders_(tells_subfolders) {}

void PolledFolders::Add(size_t place, const Folder& folder, std::string because) {
  NamingFailures(folder.path(), kWatchStep, [&] {
    // One deadline serves all folders: only the first starts it, so a folder added later may get
    // its first look in less than an interval.
    if (folders_.empty()) next_look_ = Clock::now() + interval_;
    Polled polled{std::move(because), PolledVersions(FilesOf(folder)), {}};
    if (tells_subfolders_) polled.subfolders = SubfoldersOf(folder);
    folders_.insert_or_assign(place, std::move(polled));
  }, StepOf::kFolder);
}

std::optional<std::string> PolledFolders::Because(size_t place) const {
  const auto polled = folders_.find(place);
  if (polled == folders_.end()) return std::nullopt;
  return polled->second.because;
}

int PolledFolders::MillisecondsToNextLook() const {
  if (folders_.empty()) return -1;
  // Rounded up: with 0.4 ms left, a wait of 0 would wake the caller before LookDue finds anything
  // due. An overdue look gives 0, since -1 means no folder is polled.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_look_ - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT32_MAX));
}

std::vector<size_t> PolledFolders::LookDue() {
  const Clock::time_point now = Clock::now();
  if (folders_.empty() || now < next_look_) return {};
  // Counted from now, so a late call makes one look, not one for each interval missed.
  next_look_ = now + interval_;
  std::vector<size_t> due;
  for (const auto& [place, polled] : folders_) due.push_back(place);
  return due;
}

void PolledFolders::Look(size_t place, const Folder& folder, WatchedTree& tree, const HasWriter& has_writer) {
  NamingFailures(folder.path(), kWatchStep, [&] { LookNamingNothing(place, folder, tree, has_writer); },
                 StepOf::kFolder);
}

void PolledFolders::LookNamingNothing(size_t place, const Folder& folder, WatchedTree& tree,
                                      const HasWriter& has_writer) {
  Polled& polled = folders_.at(place);
  // A new file of 10 bytes at one look and 20 at the next two is done at the third, if no writer
  // holds it.
  const std::vector<std::string> done =
      polled.files.Look(FilesOf(folder), [&](const std::string& name) { return has_writer(place, name); });
  FolderChanges& changes = tree.ChangesOf(place);
  for (const std::string& name : done) {
    // Changes not yet taken may already hold this name.
    if (std::find(changes.done.begin(), changes.done.end(), name) == changes.done.end()) changes.done.push_back(name);
  }
  if (!tells_subfolders_) return;
  std::set<std::string> subfolders = SubfoldersOf(folder);
  for (const std::string& name : subfolders) {
    const bool came = !polled.subfolders.contains(name) && !tree.SubfolderOf(place, name);
    if (came && std::find(changes.subfolders_came.begin(), changes.subfolders_came.end(), name) ==
                    changes.subfolders_came.end()) {
      changes.subfolders_came.push_back(name);
    }
  }
  // Replaced whole, so a subfolder missing from one look counts as new when it returns.
  polled.subfolders = std::move(subfolders);
}

void PolledFolders::Told(size_t place, const Folder& folder, const std::string& name) {
  const auto polled = folders_.find(place);
  if (polled == folders_.end()) return;
  const std::optional<EntryStatus> status =
      NamingFailures(folder.path(), kWatchStep, [&] { return StatusOf(folder, name); }, StepOf::kFolder);
  // A file already gone leaves no version to record.
  if (status) polled->second.files.Told(name, VersionOf(*status));
}

PolledFiles PolledFolders::FilesOf(const Folder& folder) const {
  PolledFiles files;
  ForEachDirectoryEntry(folder, [&](std::string_view name) {
    if (!considered_(name)) return;
    const std::string disk_name(name);
    // Gone since the listing: the next look finds it no more either.
    if (const std::optional<EntryStatus> status = StatusOf(folder, disk_name); status && status->regular) {
      files.emplace(disk_name, VersionOf(*status));
    }
  });
  return files;
}

std::set<std::string> PolledFolders::SubfoldersOf(const Folder& folder) const {
  std::set<std::string> subfolders;
  ForEachSubfolder(folder, [&](std::string_view name) { subfolders.emplace(name); });
  return subfolders;
}

}  // namespace morvane
