// SPDX-License-Identifier: MIT
#pragma once

// What both systems' folder watches keep of the folders they poll: each
// one's files and subfolders as the last look found them, and when the
// next look is due.

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "folder.h"
#include "folder_watch.h"
#include "polled_versions.h"
#include "watched_tree.h"

namespace morvane {

// The sooner of two waits' timeouts in milliseconds, -1 standing for none.
inline int SoonerTimeout(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

class PolledFolders {
 public:
  using Clock = std::chrono::steady_clock;
  // Whether a local process holds the file `name` of the folder at `place`
  // open for writing.
  using HasWriter = std::function<bool(size_t place, const std::string& name)>;

  PolledFolders(Polling polling, FolderWatch::Considered considered, bool tells_subfolders);

  std::chrono::milliseconds interval() const { return interval_; }
  bool polls_every_folder() const { return polling_.every.has_value(); }

  // Polls the folder at `place` from now on, as it is now, `because` its
  // file system is named so (empty: every folder is polled). Throws
  // Failure naming the folder.
  void Add(size_t place, const Folder& folder, std::string because);
  void Drop(size_t place) { folders_.erase(place); }
  bool Polls(size_t place) const { return folders_.contains(place); }
  std::optional<std::string> Because(size_t place) const;

  // The milliseconds until the next look is due (0: now), or -1 where no
  // folder is polled, for a wait's timeout.
  int MillisecondsToNextLook() const;
  // The places of the polled folders, where a look is due (then the next
  // one is due an interval later); none where it is not.
  std::vector<size_t> LookDue();
  // One look at the folder at `place`: its files done and its subfolders
  // come are added to `tree`'s changes. Throws Failure naming the folder.
  void Look(size_t place, const Folder& folder, WatchedTree& tree, const HasWriter& has_writer);
  // A file that the system's events told done, where the folder at `place`
  // is polled: the look does not tell that version again. Throws Failure
  // naming the folder.
  void Told(size_t place, const Folder& folder, const std::string& name);

 private:
  struct Polled {
    std::string because;
    PolledVersions files;
    std::set<std::string> subfolders;
  };
  void LookNamingNothing(size_t place, const Folder& folder, WatchedTree& tree, const HasWriter& has_writer);
  PolledFiles FilesOf(const Folder& folder) const;
  std::set<std::string> SubfoldersOf(const Folder& folder) const;

  const Polling polling_;
  const std::chrono::milliseconds interval_;
  const FolderWatch::Considered considered_;
  const bool tells_subfolders_;
  std::map<size_t, Polled> folders_;
  Clock::time_point next_look_;
};

}  // namespace morvane
