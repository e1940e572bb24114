// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folder.h"

namespace morvane {

// The folders of a tree, one at a time: its root first, then the tree of
// each subfolder in turn, in the order of their listed names, as the file
// list orders files. Links to folders are not followed (as find -P does),
// and a folder that is its own ancestor (a bind mount can make one) is a
// failure of that folder, never a walk without end.
class FolderTree {
 public:
  // `passed_over`: a folder not walked where it lies below the root (the
  // output folder), by its identity (see EntryStatus::SameFileAs).
  FolderTree(std::shared_ptr<const Folder> root, std::optional<EntryStatus> passed_over);

  // The next folder, or none at the end; the tree holds it until it has
  // walked below it, and so may the caller, for longer. A subfolder that
  // cannot be listed or opened, or a loop, throws Failure naming that
  // folder; the next call goes on past it.
  std::shared_ptr<const Folder> Next();
  // The disk names from the root down to the folder Next gave (none for
  // the root).
  std::vector<std::string> RelativeNames() const;
  // The disk names from the root down to the folder Next tried last, given
  // or failed: a failure is told under the name of the folder it is of.
  const std::vector<std::string>& NamesOfLastTried() const { return last_tried_; }
  // The folder Next gave is not walked below: its own listing failed, and
  // that failure is told once, as its own.
  void PassOverWhatIsBelow();

 private:
  struct Level {
    std::shared_ptr<const Folder> folder;
    EntryStatus identity;
    std::string name;                 // in its parent
    std::vector<std::string> below;   // its subfolders, once listed
    bool listed = false;
    size_t next = 0;                  // in `below`
  };

  std::shared_ptr<const Folder> root_;  // until the first call
  std::optional<EntryStatus> passed_over_;
  std::vector<Level> levels_;  // from the root to the folder given last
  std::vector<std::string> last_tried_;
};

}  // namespace morvane
