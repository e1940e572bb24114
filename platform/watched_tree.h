// SPDX-License-Identifier: MIT
#pragma once

// What both systems' folder watches keep beside their own watches: where
// each watched folder lies in a tree's watch (its parent, its name there,
// its watched subfolders), and the changes the next Wait returns.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "folder_watch.h"

namespace morvane {

class WatchedTree {
 public:
  // A folder the watch begins with, at the next place.
  void AddFolder() { places_.emplace_back(); }
  // The subfolder `name` of the folder at `parent`, at the next place.
  void AddSubfolder(size_t parent, const std::string& name) {
    places_.push_back({parent, name, {}, false});
    places_[parent].below[name] = places_.size() - 1;
  }
  // Takes back the place added last, whose watch could not be made.
  void RemoveLast() {
    const Place& last = places_.back();
    if (last.parent) places_[*last.parent].below.erase(last.name);
    places_.pop_back();
  }

  size_t size() const { return places_.size(); }
  bool IsSubfolder(size_t place) const { return places_[place].parent.has_value(); }
  bool IsGone(size_t place) const { return places_[place].gone; }
  size_t ParentOf(size_t place) const { return *places_[place].parent; }
  const std::string& NameOf(size_t place) const { return places_[place].name; }
  std::optional<size_t> SubfolderOf(size_t parent, const std::string& name) const {
    const auto found = places_[parent].below.find(name);
    if (found == places_[parent].below.end()) return std::nullopt;
    return found->second;
  }
  // The subfolders of the folder at `place`, by name.
  std::map<std::string, size_t> SubfoldersOf(size_t place) const { return places_[place].below; }

  // The folder at `place` and every folder below it leave the tree and
  // are told gone; `end_watch(place)` ends each one's watch.
  template <class EndWatch>
  void Drop(size_t place, EndWatch&& end_watch) {
    Place& dropped = places_[place];
    if (dropped.gone) return;
    dropped.gone = true;
    const std::map<std::string, size_t> below = std::move(dropped.below);
    dropped.below.clear();
    for (const auto& [name, child] : below) Drop(child, end_watch);
    end_watch(place);
    if (dropped.parent) {
      auto& siblings = places_[*dropped.parent].below;
      if (const auto known = siblings.find(dropped.name); known != siblings.end() && known->second == place) {
        siblings.erase(known);
      }
    }
    FolderChanges gone;
    gone.folder = place;
    gone.gone = true;
    told_[place] = std::move(gone);
  }

  // What the next Wait returns of the folder at `place`.
  FolderChanges& ChangesOf(size_t place) {
    FolderChanges& changes = told_[place];
    changes.folder = place;
    return changes;
  }
  bool HasChanges() const { return !told_.empty(); }
  // The changes gathered, the gone folders first, then each folder that
  // has something to tell; none is kept.
  std::vector<FolderChanges> TakeChanges();

 private:
  struct Place {
    std::optional<size_t> parent;         // none: a folder the watch began with
    std::string name;                     // in its parent
    std::map<std::string, size_t> below;  // its watched subfolders, by name
    bool gone = false;
  };
  std::vector<Place> places_;
  std::map<size_t, FolderChanges> told_;
};

}  // namespace morvane
