// SPDX-License-Identifier: MIT
// What both systems' folder watches share.
#include "folder_watch.h"

#include <iterator>

#include "failure.h"
#include "watch_ended.h"
#include "watched_tree.h"

namespace morvane {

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
      gone.push_back(std::move(changes));
    } else if (changes.rescan || !changes.done.empty() || !changes.subfolders_came.empty()) {
      changed.push_back(std::move(changes));
    }
  }
  told_.clear();
  gone.insert(gone.end(), std::make_move_iterator(changed.begin()), std::make_move_iterator(changed.end()));
  return gone;
}

}  // namespace morvane
