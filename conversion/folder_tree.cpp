// SPDX-License-Identifier: MIT
#include "folder_tree.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "ascii_case.h"
#include "failure.h"

namespace morvane {

namespace {

constexpr std::string_view kLoopMessage = "The folder is inside itself";

std::vector<std::string> SortedSubfolders(const Folder& folder) {
  std::vector<std::string> names;
  NamingFailures(
      folder.path(), kReadStep,
      [&] { ForEachSubfolder(folder, [&](std::string_view name) { names.emplace_back(name); }); }, StepOf::kFolder);
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return FoldedLess(ListedNameOf(a), ListedNameOf(b));
  });
  return names;
}

}  // namespace

FolderTree::FolderTree(std::shared_ptr<const Folder> root, std::optional<EntryStatus> passed_over)
    : root_(std::move(root)), passed_over_(passed_over) {}

std::shared_ptr<const Folder> FolderTree::Next() {
  if (root_) {
    // Taken first: a root whose status fails is that failure, once.
    std::shared_ptr<const Folder> root = std::move(root_);  // root_ is none from now on
    last_tried_.clear();
    const EntryStatus identity =
        NamingFailures(root->path(), kReadStep, [&] { return StatusOfFolder(*root); }, StepOf::kFolder);
    levels_.push_back(Level{root, identity, {}, {}, false, 0});
    return root;
  }
  // The folder given last is walked below first; a failure to list it
  // leaves it with nothing below.
  if (!levels_.empty() && !levels_.back().listed) {
    levels_.back().listed = true;
    levels_.back().below = SortedSubfolders(*levels_.back().folder);
  }
  while (!levels_.empty()) {
    Level& level = levels_.back();
    if (level.next == level.below.size()) {
      levels_.pop_back();
      continue;
    }
    const std::string& name = level.below[level.next++];
    last_tried_ = RelativeNames();
    last_tried_.push_back(name);
    const std::string path = PathInFolder(level.folder->path(), name);
    auto subfolder = std::make_shared<const Folder>(NamingFailures(
        path, "cannot open", [&] { return Folder::OpenSubfolder(*level.folder, name); }, StepOf::kFolder));
    const EntryStatus identity =
        NamingFailures(path, kReadStep, [&] { return StatusOfFolder(*subfolder); }, StepOf::kFolder);
    if (passed_over_ && identity.SameFileAs(*passed_over_)) continue;
    const bool loop = std::any_of(levels_.begin(), levels_.end(),
                                  [&](const Level& above) { return above.identity.SameFileAs(identity); });
    if (loop) NamingFailures(path, kReadStep, [] { throw Failure(std::string(kLoopMessage)); }, StepOf::kFolder);
    // Made before it goes in: `name` lies in the levels that may move.
    Level below{subfolder, identity, name, {}, false, 0};
    levels_.push_back(std::move(below));
    return subfolder;
  }
  return nullptr;
}

void FolderTree::PassOverWhatIsBelow() {
  if (!levels_.empty()) levels_.back().listed = true;
}

std::vector<std::string> FolderTree::RelativeNames() const {
  std::vector<std::string> names;
  for (size_t at = 1; at < levels_.size(); ++at) names.push_back(levels_[at].name);
  return names;
}

}  // namespace morvane
