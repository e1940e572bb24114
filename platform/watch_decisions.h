// SPDX-License-Identifier: MIT
#pragma once

// The decisions of a folder watch, apart from the system it watches: which
// version of which file is done and when, which folders are added, dropped
// or polled, and when the watch ends. Each system's watch tells it what its
// events say; what it must know of the files and folders it asks through
// WatchedSystem, and the time of a clock passed in, so that a test drives
// it through any sequence of changes with neither.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "folder_watch.h"
#include "polled_versions.h"
#include "watched_tree.h"

namespace morvane {

// What a look at an entry's writers finds: whether a process holds it open
// for writing (unknown where the system cannot tell), and where the system
// knows it, which version the entry holds.
struct WriterCheck {
  enum class Writers { kNone, kSome, kUnknown };
  Writers writers = Writers::kNone;
  std::optional<FileVersion> version;
};

// What the decisions ask of the system, by the folders' places.
class WatchedSystem {
 public:
  virtual WriterCheck CheckWriters(size_t place, const std::string& name) = 0;
  // Whether the subfolder at `place` is still the entry of its name in its
  // parent.
  virtual bool InPlace(size_t place) = 0;
  // Throws the failure that ends the watch when the folder at `place`, one
  // the watch began with, is gone: removed, or (where `elsewhere` says why
  // it may be) no longer where its path leads.
  virtual void ThrowIfGone(size_t place, std::optional<std::string_view> elsewhere) = 0;
  // A polled folder's considered files and (in a tree's watch) its
  // subfolders, as one look finds them; throws Failure naming the folder.
  struct Look {
    PolledFiles files;
    std::set<std::string> subfolders;
  };
  virtual Look LookAt(size_t place) = 0;
  // The version a file holds now; none where it is gone.
  virtual std::optional<FileVersion> VersionOf(size_t place, const std::string& name) = 0;
  // The folder at `place` is dropped: its own watch ends.
  virtual void EndWatch(size_t place) = 0;

 protected:
  ~WatchedSystem() = default;
};

struct WatchRules {
  FolderWatch::Considered considered;
  bool tells_subfolders = false;
  std::chrono::milliseconds poll_interval = kDefaultPollInterval;
  // How long a file found with a writer waits before it is looked at
  // again: at first, then twice as long each time, up to the last.
  std::chrono::milliseconds first_writer_check{5};
  std::chrono::milliseconds last_writer_check{1000};
};

class WatchDecisions {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  WatchDecisions(WatchRules rules, WatchedSystem& system, Clock clock);

  const WatchRules& rules() const { return rules_; }

  // The places: the folders the watch begins with (by the paths their
  // failures name), then the subfolders added, in turn.
  void AddFolder(std::string path) {
    tree_.AddFolder();
    paths_.emplace(tree_.size() - 1, std::move(path));
  }
  void AddSubfolder(size_t parent, const std::string& name) { tree_.AddSubfolder(parent, name); }
  // Takes back the place added last, whose watch could not be made.
  void RemoveLast() { tree_.RemoveLast(); }
  bool IsSubfolder(size_t place) const { return tree_.IsSubfolder(place); }
  size_t ParentOf(size_t subfolder) const { return tree_.ParentOf(subfolder); }
  const std::string& NameOf(size_t subfolder) const { return tree_.NameOf(subfolder); }
  bool IsGone(size_t place) const { return tree_.IsGone(place); }

  // Polls the folder at `place` from now on, as it is now, `because` its
  // file system is named so (empty: every folder is polled). Throws
  // Failure naming the folder.
  void Poll(size_t place, std::string because);
  std::optional<std::string> PolledBecause(size_t place) const;

  // What the system's events tell of the folder at `place`. An entry came
  // or changed: how tells whether its writer may still hold it.
  enum class Arrival { kCreated, kWritten, kMovedIn };
  void EntryChanged(size_t place, const std::string& name, Arrival how);
  // An entry removed or renamed away; a watched subfolder of that name is
  // gone.
  void EntryLeft(size_t place, const std::string& name);
  void SubfolderCame(size_t place, const std::string& name);
  // The folder's own watch tells it gone (`message`: removed, unmounted,
  // moved): a subfolder leaves the tree; a folder the watch began with
  // ends the watch.
  void FolderEnded(size_t place, std::string_view message);
  // Something happened that may have taken the folder at `place`, one the
  // watch began with, from its path: the watch ends if it did.
  void PathMayLeadElsewhere(size_t place, std::optional<std::string_view> elsewhere);
  void MountsChanged();
  // Changes were lost, in the folder at `place` or (none) in every folder:
  // each is listed again, and a subfolder no longer in its place is gone.
  void ChangesLost(std::optional<size_t> place);

  // When the decisions next have something to do (a file with a writer to
  // look at again, a look at the polled folders); none while they wait
  // for events only.
  std::optional<std::chrono::steady_clock::time_point> NextDue() const;
  // The milliseconds until then (0: now), -1 for none: a wait's timeout.
  int MillisecondsToNextDue() const;
  // What is due now.
  void TakeDue();

  // Whether something is to be told: a folder gone, files done, subfolders
  // come, changes lost.
  bool HasChanges() const { return tree_.HasChanges(); }
  // What is to be told, the gone folders first; each file's version told
  // once, and a name once a wait.
  std::vector<FolderChanges> TakeChanges();

 private:
  using Time = std::chrono::steady_clock::time_point;
  struct Polled {
    std::string because;
    PolledVersions files;
    std::set<std::string> subfolders;
  };
  void Check(size_t place, const std::string& name, Arrival how);
  void Done(size_t place, const std::string& name, const std::optional<FileVersion>& version);
  void Wait(size_t place, const std::string& name);
  void NoLongerWaitingFor(size_t place, const std::string& name);
  void CheckWriters();
  void LookAtPolled();
  void Drop(size_t place);
  void ForEachPlace(const std::function<void(size_t)>& each) const;

  const WatchRules rules_;
  WatchedSystem& system_;
  const Clock clock_;
  WatchedTree tree_;  // where each folder lies, and what is to be told
  std::map<size_t, std::string> paths_;  // of the folders the watch began with
  // The entries found with a writer, by place, and when they are looked
  // at again.
  std::map<size_t, std::set<std::string>> with_writers_;
  std::chrono::milliseconds writer_check_;
  Time writers_due_{};
  // The version of each entry told last, where the system tells versions:
  // a writer's changes may be told in several batches, some after its
  // close, and the version they leave is told once.
  std::map<size_t, std::map<std::string, FileVersion>> told_versions_;
  std::map<size_t, std::set<std::string>> told_this_wait_;
  std::map<size_t, Polled> polled_;
  Time next_look_{};
};

}  // namespace morvane
