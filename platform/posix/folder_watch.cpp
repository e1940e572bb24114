// SPDX-License-Identifier: MIT
// Linux: inotify. A file is done when no process holds it open for
// writing (a read lease can be taken on it) once it has appeared (by any
// means: created, linked, moved in: IN_CREATE, IN_MOVED_TO) or its writer
// has closed it (IN_CLOSE_WRITE); a file still open for writing waits for
// its writer's close, however long the writer pauses. A file found with a
// writer is looked at again until it has none: the writer's close may be
// told before the writer lets go of the file (the event comes first in the
// kernel's close), and the writer of a file linked in from another folder
// closes it there, unheard here.
//
// The folder is held open, so its own removal raises no event on it until
// it is closed, nor does a lazy unmount of its file system: the watch also
// hears its parent's removals and the changes of the mount table (poll on
// /proc/self/mountinfo), and then looks whether the folder is still there.
// Each folder above it on its path hears its own move or removal, after
// which the watch looks whether the path still leads to the folder.
#include "folder_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "failure.h"
#include "polled_folders.h"
#include "process.h"
#include "support.h"
#include "system_errors.h"
#include "temporary_cleanup.h"
#include "watch_ended.h"
#include "watched_entries.h"
#include "watched_tree.h"

namespace morvane {

// What each watched folder's watch hears: its entries' arrivals and
// writers' closes, and its own end; in a tree's watch also its subfolders'
// arrivals and departures.
constexpr uint32_t kFolderEvents =
    IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_ONLYDIR;
constexpr uint32_t kTreeEvents = IN_DELETE | IN_MOVED_FROM;

// How long a file found with a writer waits before it is looked at again:
// at first briefly (a close that was told before it was done), then ever
// longer, up to a second, while a writer keeps it open.
constexpr int kFirstWriterCheckMilliseconds = 5;
constexpr int kLastWriterCheckMilliseconds = 1000;

// One watched folder, and its watch.
struct WatchedFolder {
  const Folder* folder = nullptr;
  int watch = -1;  // -1 once it is gone
};

struct FolderWatch::State {
  int fd = -1;
  int mount_table = -1;  // /proc/self/mountinfo, or -1 where it is missing
  std::map<int, size_t> folder_of_watch;  // watch descriptor -> folder
  // The parents' watches: watch descriptor -> (entry name, folder).
  std::multimap<int, std::pair<std::string, size_t>> child_of_watch;
  // The watches of the folders above each of the first folders on its
  // path: watch descriptor -> folder below.
  std::multimap<int, size_t> below_watch;
  std::vector<WatchedFolder> folders;
  FolderWatch::Considered considered;
  bool tells_subfolders = false;
  // The files found with a writer, by folder, to be looked at again; and
  // how long the next wait for them is.
  std::map<size_t, std::set<std::string>> with_writers;
  int writer_check_milliseconds = kFirstWriterCheckMilliseconds;
  // Where each folder lies, and what the next Wait returns: gathered from
  // the events, and the subfolders found gone meanwhile.
  WatchedTree tree;
  std::optional<PolledFolders> polled;  // set before the first folder is watched

  ~State() {
    if (fd >= 0) ::close(fd);
    if (mount_table >= 0) ::close(mount_table);
  }

  // A watch for folder `i` (`path`: the folder or its parent).
  int AddWatch(size_t i, const std::string& path, uint32_t mask) {
    const int watch = ::inotify_add_watch(fd, path.c_str(), mask | IN_MASK_ADD);
    if (watch >= 0) return watch;
    // ENOSPC is no disk full here: the limit of watches (or the kernel's
    // memory for them) is reached.
    if (errno == ENOSPC) ThrowWatchEnded(folders[i].folder->path(), kWatchLimitReachedMessage);
    ThrowLastIoError();
  }

  // The watch of folder `i` itself, through its descriptor: it follows the
  // folder wherever its path goes.
  int WatchFolder(size_t i) {
    const uint32_t mask = kFolderEvents | (tells_subfolders ? kTreeEvents : 0);
    return AddWatch(i, "/proc/self/fd/" + std::to_string(DescriptorOf(*folders[i].folder)), mask);
  }

  // Polls folder `i` too where every folder is, or its file system's
  // events are deaf to other writers.
  void PollIfNeeded(size_t i) {
    const Folder& folder = *folders[i].folder;
    const std::optional<std::string> deaf =
        polled->polls_every_folder()
            ? std::string()
            : NamingFailures(folder.path(), kWatchStep, [&] { return DeafFileSystemOf(folder); }, StepOf::kFolder);
    if (deaf) polled->Add(i, folder, *deaf);
  }

  // A look at the polled folders, where one is due: a folder gone is told
  // as the events would tell it, then what changed in the others.
  void LookAtPolled() {
    for (const size_t i : polled->LookDue()) {
      if (folders[i].watch < 0 || !polled->Polls(i)) continue;
      if (tree.IsSubfolder(i)) {
        if (!InPlace(i)) {
          Drop(i);
          continue;
        }
      } else {
        ThrowIfGone(i, kWatchedFolderMovedMessage);
      }
      polled->Look(i, *folders[i].folder, tree, [this](size_t place, const std::string& name) {
        return WritersOf(*folders[place].folder, name) == Writers::kSome;
      });
    }
  }

  // Subfolder `i` and every folder below it are watched no more, and are
  // told gone.
  void Drop(size_t i) {
    tree.Drop(i, [this](size_t place) {
      WatchedFolder& watched = folders[place];
      folder_of_watch.erase(watched.watch);
      with_writers.erase(place);
      polled->Drop(place);
      // A watch one of the first folders' parents or ancestors shares stays.
      if (!child_of_watch.contains(watched.watch) && !below_watch.contains(watched.watch)) {
        ::inotify_rm_watch(fd, watched.watch);
      }
      watched.watch = -1;
    });
  }

  // What one event tells: a folder's entry that its writers may be done
  // with, a subfolder come or gone, lost events, or the end of the watch.
  void Take(const inotify_event& event, std::map<size_t, std::set<std::string>>& seen) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) {
      // Lost: every folder is looked at again, and a subfolder no longer
      // in its place (its move or removal lost too) is gone.
      for (size_t folder = 0; folder < folders.size(); ++folder) {
        if (folders[folder].watch >= 0 && tree.IsSubfolder(folder) && !InPlace(folder)) Drop(folder);
      }
      for (size_t folder = 0; folder < folders.size(); ++folder) {
        if (folders[folder].watch >= 0) tree.ChangesOf(folder).rescan = true;
      }
      return;
    }
    if ((event.mask & (IN_MOVE_SELF | IN_DELETE_SELF)) != 0) {
      // A folder above one of the first folders moved or removed: its
      // path may lead elsewhere now.
      const auto [first, last] = below_watch.equal_range(event.wd);
      for (auto below = first; below != last; ++below) ThrowIfGone(below->second, kWatchedFolderMovedMessage);
    }
    if ((event.mask & IN_DELETE) != 0) {
      // A parent's entry removed: perhaps one of the first folders.
      const auto [first, last] = child_of_watch.equal_range(event.wd);
      for (auto child = first; child != last; ++child) {
        if (child->second.first == event.name) ThrowIfGone(child->second.second, std::nullopt);
      }
    }
    const auto watch = folder_of_watch.find(event.wd);
    if (watch == folder_of_watch.end()) return;  // a parent's, or a watch already ended
    const size_t folder = watch->second;
    WatchedFolder& watched = folders[folder];
    if ((event.mask & (IN_UNMOUNT | IN_DELETE_SELF | IN_IGNORED | IN_MOVE_SELF)) != 0) {
      // A subfolder gone from its place is no longer this tree's.
      if (tree.IsSubfolder(folder)) return Drop(folder);
      const std::string& path = watched.folder->path();
      if ((event.mask & IN_UNMOUNT) != 0) ThrowWatchEnded(path, kWatchedFolderUnmountedMessage);
      if ((event.mask & (IN_DELETE_SELF | IN_IGNORED)) != 0) ThrowWatchEnded(path, kWatchedFolderRemovedMessage);
      // Moved away, its path no longer names it: what arrives under that
      // path is another folder's now.
      ThrowWatchEnded(path, kWatchedFolderMovedMessage);
    }
    if (event.len == 0) return;
    std::string name(event.name);  // NUL-padded
    if ((event.mask & IN_ISDIR) != 0) {
      if (!tells_subfolders) return;
      if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
        if (const auto below = tree.SubfolderOf(folder, name)) Drop(*below);
        return;
      }
      std::vector<std::string>& came = tree.ChangesOf(folder).subfolders_came;
      if (std::find(came.begin(), came.end(), name) == came.end()) came.push_back(std::move(name));
      return;
    }
    if ((event.mask & (IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO)) == 0) return;  // a file gone
    if (!considered(name) || seen[folder].contains(name)) return;
    // Where no lease tells whether a writer is done, a writer's close or a
    // move in does, as its last step; an arrival alone does not.
    const Writers writers = WritersOf(*watched.folder, name);
    if (writers == Writers::kSome) {
      if (with_writers[folder].insert(name).second) writer_check_milliseconds = kFirstWriterCheckMilliseconds;
      return;
    }
    if (writers == Writers::kUnknown && (event.mask & IN_CREATE) != 0) return;
    Done(folder, std::move(name), seen);
  }

  void Done(size_t folder, std::string name, std::map<size_t, std::set<std::string>>& seen) {
    NoLongerWaitingFor(folder, name);
    polled->Told(folder, *folders[folder].folder, name);
    seen[folder].insert(name);
    tree.ChangesOf(folder).done.push_back(std::move(name));
  }

  void NoLongerWaitingFor(size_t folder, const std::string& name) {
    const auto waiting = with_writers.find(folder);
    if (waiting == with_writers.end()) return;
    waiting->second.erase(name);
    if (waiting->second.empty()) with_writers.erase(waiting);
  }

  // Looks again at the files found with a writer: those whose writers are
  // done (or that are gone: the run tells it) are done.
  void CheckWriters(std::map<size_t, std::set<std::string>>& seen) {
    std::vector<std::pair<size_t, std::string>> finished;
    for (const auto& [folder, names] : with_writers) {
      for (const std::string& name : names) {
        if (WritersOf(*folders[folder].folder, name) != Writers::kSome) finished.emplace_back(folder, name);
      }
    }
    for (auto& [folder, name] : finished) {
      if (seen[folder].contains(name)) {
        NoLongerWaitingFor(folder, name);  // told already by this wait's events
      } else {
        Done(folder, std::move(name), seen);
      }
    }
  }

  // Whether subfolder `i` is still the entry of its name in its parent.
  bool InPlace(size_t i) const {
    return SubfolderInPlace(*folders[tree.ParentOf(i)].folder, tree.NameOf(i), *folders[i].folder);
  }

  // Throws when folder `i` is gone (see ThrowIfFolderGone).
  void ThrowIfGone(size_t i, std::optional<std::string_view> elsewhere) const {
    ThrowIfFolderGone(*folders[i].folder, elsewhere);
  }
};

FolderWatch::FolderWatch(const std::vector<const Folder*>& folders, Considered considered, Subfolders subfolders,
                         Polling polling)
    : state_(std::make_unique<State>()) {
  state_->polled.emplace(polling, considered, subfolders == Subfolders::kTold);
  for (const Folder* folder : folders) {
    state_->folders.push_back(WatchedFolder{folder, -1});
    state_->tree.AddFolder();
  }
  state_->considered = std::move(considered);
  state_->tells_subfolders = subfolders == Subfolders::kTold;
  // A writer that opens a file while the watch holds a lease on it breaks
  // the lease, which sends its holder SIGIO: the watch needs no such word.
  ::signal(SIGIO, SIG_IGN);
  state_->fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (state_->fd < 0) {
    // EMFILE is the process's limit of descriptors, or the limit of
    // inotify instances: where a descriptor can still be had, the latter.
    const int error = errno;
    const int probe = error == EMFILE ? ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
    if (probe >= 0) {
      ::close(probe);
      if (!folders.empty()) ThrowWatchEnded(folders.front()->path(), kWatchLimitReachedMessage);
    }
    throw IoError(error);
  }
  state_->mount_table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  for (size_t i = 0; i < folders.size(); ++i) {
    const int watch = state_->WatchFolder(i);
    state_->folders[i].watch = watch;
    state_->folder_of_watch[watch] = i;
    state_->PollIfNeeded(i);
    const std::string& path = folders[i]->path();
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == path.size()) continue;  // the root has no parent
    const int parent = state_->AddWatch(i, slash == 0 ? "/" : path.substr(0, slash), IN_DELETE | IN_ONLYDIR);
    state_->child_of_watch.emplace(parent, std::make_pair(path.substr(slash + 1), i));
    // Every folder above it on its path, below the root (a relative path
    // starts from the current directory whatever that one's name becomes).
    for (size_t end = slash; end != std::string::npos && end > 0;
         end = path.find_last_of('/', end - 1)) {
      const int above = state_->AddWatch(i, path.substr(0, end), IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR);
      state_->below_watch.emplace(above, i);
    }
  }
}

size_t FolderWatch::AddSubfolder(const Subfolder& subfolder) {
  State& state = *state_;
  const size_t i = state.folders.size();
  state.folders.push_back(WatchedFolder{subfolder.folder, -1});
  state.tree.AddSubfolder(subfolder.parent, subfolder.name);
  int watch = -1;
  try {
    watch = state.WatchFolder(i);
    if (const auto known = state.folder_of_watch.find(watch); known != state.folder_of_watch.end()) {
      // The same folder in another place: it moved here, and the news of
      // its move is still to come. Its old place is gone.
      state.Drop(known->second);
      watch = state.WatchFolder(i);
    }
  } catch (...) {
    state.folders.pop_back();  // not watched: its place is the next one's
    state.tree.RemoveLast();
    throw;
  }
  state.folders[i].watch = watch;
  state.folder_of_watch[watch] = i;
  state.PollIfNeeded(i);
  return i;
}

std::optional<std::string> FolderWatch::PolledBecause(size_t place) const { return state_->polled->Because(place); }
std::chrono::milliseconds FolderWatch::PollInterval() const { return state_->polled->interval(); }

FolderWatch::~FolderWatch() = default;

std::vector<FolderChanges> FolderWatch::Wait() {
  // Room for many events at once: a burst is taken in few reads.
  alignas(inotify_event) char buffer[64 * 1024];
  // A descriptor of -1 is passed over: no mount table, nothing that asks
  // to end in order.
  pollfd waited[3] = {
      {state_->fd, POLLIN, 0}, {state_->mount_table, POLLPRI, 0}, {EndRequestDescriptor(), POLLIN, 0}};
  std::map<size_t, std::set<std::string>> seen;
  // Subfolders found gone since the last wait are told at once.
  while (!state_->tree.HasChanges()) {
    ThrowIfEndRequested();
    state_->LookAtPolled();
    if (state_->tree.HasChanges()) break;
    // Blocks until an event; a timer only while some file has a writer, or
    // some folder is polled.
    const int writers_timeout = state_->with_writers.empty() ? -1 : state_->writer_check_milliseconds;
    const int look_timeout = state_->polled->MillisecondsToNextLook();
    const int ready = ::poll(waited, 3, SoonerTimeout(writers_timeout, look_timeout));
    if (ready < 0) {
      if (errno == EINTR) continue;
      ThrowLastIoError();
    }
    if (ready == 0) {
      if (!state_->with_writers.empty() && (look_timeout < 0 || writers_timeout <= look_timeout)) {
        state_->CheckWriters(seen);
        state_->writer_check_milliseconds =
            std::min(state_->writer_check_milliseconds * 2, kLastWriterCheckMilliseconds);
      }
      continue;
    }
    if ((waited[1].revents & (POLLPRI | POLLERR)) != 0) {
      for (size_t i = 0; i < state_->folders.size(); ++i) {
        if (!state_->tree.IsSubfolder(i)) state_->ThrowIfGone(i, kWatchedFolderUnmountedMessage);
      }
    }
    ThrowIfEndRequested();
    if ((waited[0].revents & POLLIN) != 0) break;
  }
  // The events queued now, read until none is left: the close of a writer
  // that was done before its file was found free of writers was queued
  // before that, so it is among them and the file comes once.
  for (bool first = true;; first = false) {
    const ssize_t got = ::read(state_->fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN && (!first || state_->tree.HasChanges())) break;
    if (got <= 0) ThrowLastIoError();
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      state_->Take(*event, seen);
    }
  }
  return state_->tree.TakeChanges();
}

}  // namespace morvane
