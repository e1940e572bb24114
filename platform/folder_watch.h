// SPDX-License-Identifier: MIT
#pragma once

// Folders watched for files that writers are done with, for a tool that
// converts what is dropped into them as it arrives.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "folder.h"

namespace morvane {

// What happened in one watched folder.
struct FolderChanges {
  size_t folder = 0;  // its place among the watched folders
  // The entries that writers are done with, by disk name, in the order they
  // were done, each version once: on Linux closed after writing or moved
  // in; on Windows added, written or renamed in, since then open to a
  // reader that shares no write access, and not the version (file, size,
  // last write) handed over last under that name.
  std::vector<std::string> done;
  // Changes were lost (the system's queue of them overflowed): any entry
  // may have changed, and in a tree's watch any subfolder may have come.
  bool rescan = false;
  // In a tree's watch, the subfolders that came (made, moved or renamed
  // in), by disk name, for the caller to watch with AddSubfolder and to
  // walk: what they held before that is not told.
  std::vector<std::string> subfolders_came;
  // A subfolder added with AddSubfolder is gone from its place (removed,
  // moved or renamed): it is watched no more, nor is any folder below it,
  // each of which is told gone too. Its place is not used again.
  bool gone = false;
};

// Where a file system's change events miss other machines' writers (network
// folders: NFS, SMB, FUSE such as sshfs, ...), the watch looks at the
// folder's files at an interval as well, and a file that stayed the same
// across two looks, held by no local writer, is done.
struct Polling {
  // Every folder is polled, at this interval (none: only the folders whose
  // file system's events miss other writers, at kDefaultPollInterval).
  std::optional<std::chrono::milliseconds> every;
};
inline constexpr std::chrono::milliseconds kDefaultPollInterval{2000};

// Watches folders from its construction on, so that nothing done meanwhile
// is missed. Idle, it waits in the system and takes no processor time (but
// for the looks at the polled folders).
class FolderWatch {
 public:
  // Which entries matter, by disk name; the watch looks at no other.
  using Considered = std::function<bool(std::string_view disk_name)>;
  // Whether the subfolders that come are told (a tree's watch).
  enum class Subfolders { kNotTold, kTold };
  // The folders outlive the watch; their places are 0, 1, ... in this
  // order. Throws IoError.
  FolderWatch(const std::vector<const Folder*>& folders, Considered considered,
              Subfolders subfolders = Subfolders::kNotTold, Polling polling = {});
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch();

  // Watches `folder`, the subfolder `name` of the watched folder at
  // `parent`, from now on, and returns its place. It outlives its watch,
  // until it is told gone. Throws Failure naming it (the system's limit of
  // watches) and IoError.
  struct Subfolder {
    size_t parent = 0;
    std::string name;
    const Folder* folder = nullptr;
  };
  size_t AddSubfolder(const Subfolder& subfolder);
  // Where the folder at `place` lies: the place of the folder it is a
  // subfolder of (none for a folder the watch began with), and its name
  // there.
  std::optional<size_t> ParentOf(size_t place) const;
  const std::string& NameOf(size_t place) const;

  // Waits until some folder has changes and returns them, folder by folder,
  // the gone ones first. Throws Failure, naming the folder, when one of the
  // folders the watch began with is gone (removed, or its file system
  // unmounted), and IoError when the watch fails.
  std::vector<FolderChanges> Wait();

  // Why the folder at `place` is polled: the name of its file system (say
  // "NFS") where that one's events miss other writers, empty where every
  // folder is polled; none where it is not.
  std::optional<std::string> PolledBecause(size_t place) const;
  std::chrono::milliseconds PollInterval() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

inline constexpr std::string_view kWatchStep = "cannot watch";
// The failures that end a watch: its folder removed, its file system gone,
// the folder moved away from its path.
inline constexpr std::string_view kWatchedFolderRemovedMessage = kFolderRemovedMessage;
inline constexpr std::string_view kWatchedFolderUnmountedMessage = "The folder's file system was unmounted";
inline constexpr std::string_view kWatchedFolderMovedMessage = "The folder was moved or renamed";
// The failure of a watch that cannot begin: the system watches no more
// (Linux's limits of inotify instances and watches, fs.inotify.*).
inline constexpr std::string_view kWatchLimitReachedMessage = "The system's limit of watches is reached";

}  // namespace morvane
