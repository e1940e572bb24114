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
#include "process.h"
#include "support.h"
#include "system_errors.h"
#include "temporary_cleanup.h"
#include "watch_ended.h"
#include "watched_entries.h"
#include "watch_decisions.h"
#include "watched_looks.h"

namespace morvane {

// What each watched folder's watch hears: its entries' arrivals and
// writers' closes, and its own end; in a tree's watch also its subfolders'
// arrivals and departures.
constexpr uint32_t kFolderEvents =
    IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_ONLYDIR;
constexpr uint32_t kTreeEvents = IN_DELETE | IN_MOVED_FROM;

// One watched folder, and its watch.
struct WatchedFolder {
  const Folder* folder = nullptr;
  int watch = -1;  // -1 once it is gone
};

struct FolderWatch::State final : WatchedSystem {
  int fd = -1;
  int mount_table = -1;  // /proc/self/mountinfo, or -1 where it is missing
  std::map<int, size_t> folder_of_watch;  // watch descriptor -> folder
  // The parents' watches: watch descriptor -> (entry name, folder).
  std::multimap<int, std::pair<std::string, size_t>> child_of_watch;
  // The watches of the folders above each of the first folders on its
  // path: watch descriptor -> folder below.
  std::multimap<int, size_t> below_watch;
  std::vector<WatchedFolder> folders;
  bool polls_every_folder = false;
  // What the events mean: which files are done, which folders come and go.
  std::optional<WatchDecisions> decisions;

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
    const uint32_t mask = kFolderEvents | (decisions->rules().tells_subfolders ? kTreeEvents : 0);
    return AddWatch(i, "/proc/self/fd/" + std::to_string(DescriptorOf(*folders[i].folder)), mask);
  }

  // Polls folder `i` too where every folder is, or its file system's
  // events are deaf to other writers.
  void PollIfNeeded(size_t i) {
    const Folder& folder = *folders[i].folder;
    const std::optional<std::string> deaf =
        polls_every_folder
            ? std::string()
            : NamingFailures(folder.path(), kWatchStep, [&] { return DeafFileSystemOf(folder); }, StepOf::kFolder);
    if (deaf) decisions->Poll(i, *deaf);
  }

  // What the decisions ask.
  WriterCheck CheckWriters(size_t place, const std::string& name) override {
    switch (WritersOf(*folders[place].folder, name)) {
      case Writers::kSome: return {WriterCheck::Writers::kSome, std::nullopt};
      case Writers::kUnknown: return {WriterCheck::Writers::kUnknown, std::nullopt};
      case Writers::kNone: break;
    }
    return {};
  }
  bool InPlace(size_t place) override {
    return SubfolderInPlace(*folders[decisions->ParentOf(place)].folder, decisions->NameOf(place),
                            *folders[place].folder);
  }
  void ThrowIfGone(size_t place, std::optional<std::string_view> elsewhere) override {
    ThrowIfFolderGone(*folders[place].folder, elsewhere);
  }
  Look LookAt(size_t place) override { return LookAtFolder(*folders[place].folder, decisions->rules()); }
  std::optional<FileVersion> VersionOf(size_t place, const std::string& name) override {
    return VersionInFolder(*folders[place].folder, name);
  }
  void EndWatch(size_t place) override {
    WatchedFolder& watched = folders[place];
    folder_of_watch.erase(watched.watch);
    // A watch one of the first folders' parents or ancestors shares stays.
    if (!child_of_watch.contains(watched.watch) && !below_watch.contains(watched.watch)) {
      ::inotify_rm_watch(fd, watched.watch);
    }
    watched.watch = -1;
  }

  // What one event tells: a folder's entry that its writers may be done
  // with, a subfolder come or gone, lost events, or the end of the watch.
  void Take(const inotify_event& event) {
    if ((event.mask & IN_Q_OVERFLOW) != 0) return decisions->ChangesLost(std::nullopt);
    if ((event.mask & (IN_MOVE_SELF | IN_DELETE_SELF)) != 0) {
      // A folder above one of the first folders moved or removed: its
      // path may lead elsewhere now.
      const auto [first, last] = below_watch.equal_range(event.wd);
      for (auto below = first; below != last; ++below) {
        decisions->PathMayLeadElsewhere(below->second, kWatchedFolderMovedMessage);
      }
    }
    if ((event.mask & IN_DELETE) != 0) {
      // A parent's entry removed: perhaps one of the first folders.
      const auto [first, last] = child_of_watch.equal_range(event.wd);
      for (auto child = first; child != last; ++child) {
        if (child->second.first == event.name) decisions->PathMayLeadElsewhere(child->second.second, std::nullopt);
      }
    }
    const auto watch = folder_of_watch.find(event.wd);
    if (watch == folder_of_watch.end()) return;  // a parent's, or a watch already ended
    const size_t folder = watch->second;
    if ((event.mask & IN_UNMOUNT) != 0) return decisions->FolderEnded(folder, kWatchedFolderUnmountedMessage);
    if ((event.mask & (IN_DELETE_SELF | IN_IGNORED)) != 0) {
      return decisions->FolderEnded(folder, kWatchedFolderRemovedMessage);
    }
    // Moved away, its path no longer names it: what arrives under that
    // path is another folder's now.
    if ((event.mask & IN_MOVE_SELF) != 0) return decisions->FolderEnded(folder, kWatchedFolderMovedMessage);
    if (event.len == 0) return;
    const std::string name(event.name);  // NUL-padded
    if ((event.mask & IN_ISDIR) != 0) {
      if ((event.mask & (IN_DELETE | IN_MOVED_FROM)) != 0) return decisions->EntryLeft(folder, name);
      return decisions->SubfolderCame(folder, name);
    }
    if ((event.mask & IN_CLOSE_WRITE) != 0) return decisions->EntryChanged(folder, name, WatchDecisions::Arrival::kWritten);
    if ((event.mask & IN_MOVED_TO) != 0) return decisions->EntryChanged(folder, name, WatchDecisions::Arrival::kMovedIn);
    if ((event.mask & IN_CREATE) != 0) return decisions->EntryChanged(folder, name, WatchDecisions::Arrival::kCreated);
    // A file gone: the run that reads it tells it.
  }
};

FolderWatch::FolderWatch(const std::vector<const Folder*>& folders, Considered considered, Subfolders subfolders,
                         Polling polling)
    : state_(std::make_unique<State>()) {
  State& state = *state_;
  // A file found with a writer is looked at again at first briefly (a
  // close that was told before it was done), then ever longer, up to a
  // second, while a writer keeps it open.
  constexpr WriterChecks kWriterChecks{std::chrono::milliseconds(5), std::chrono::milliseconds(1000)};
  state.polls_every_folder = polling.every.has_value();
  state.decisions.emplace(RulesOf(std::move(considered), subfolders, polling, kWriterChecks), state,
                          [] { return std::chrono::steady_clock::now(); });
  for (const Folder* folder : folders) {
    state.folders.push_back(WatchedFolder{folder, -1});
    state.decisions->AddFolder(folder->path());
  }
  // A writer that opens a file while the watch holds a lease on it breaks
  // the lease, which sends its holder SIGIO: the watch needs no such word.
  ::signal(SIGIO, SIG_IGN);
  state.fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (state.fd < 0) {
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
  state.mount_table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  for (size_t i = 0; i < folders.size(); ++i) {
    const int watch = state.WatchFolder(i);
    state.folders[i].watch = watch;
    state.folder_of_watch[watch] = i;
    state.PollIfNeeded(i);
    const std::string& path = folders[i]->path();
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == path.size()) continue;  // the root has no parent
    const int parent = state.AddWatch(i, slash == 0 ? "/" : path.substr(0, slash), IN_DELETE | IN_ONLYDIR);
    state.child_of_watch.emplace(parent, std::make_pair(path.substr(slash + 1), i));
    // Every folder above it on its path, below the root (a relative path
    // starts from the current directory whatever that one's name becomes).
    for (size_t end = slash; end != std::string::npos && end > 0;
         end = path.find_last_of('/', end - 1)) {
      const int above = state.AddWatch(i, path.substr(0, end), IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR);
      state.below_watch.emplace(above, i);
    }
  }
}

size_t FolderWatch::AddSubfolder(const Subfolder& subfolder) {
  State& state = *state_;
  const size_t i = state.folders.size();
  state.folders.push_back(WatchedFolder{subfolder.folder, -1});
  state.decisions->AddSubfolder(subfolder.parent, subfolder.name);
  int watch = -1;
  try {
    watch = state.WatchFolder(i);
    if (const auto known = state.folder_of_watch.find(watch); known != state.folder_of_watch.end()) {
      // The same folder in another place: it moved here, and the news of
      // its move is still to come. Its old place is gone.
      state.decisions->FolderEnded(known->second, kWatchedFolderMovedMessage);
      watch = state.WatchFolder(i);
    }
  } catch (...) {
    state.folders.pop_back();  // not watched: its place is the next one's
    state.decisions->RemoveLast();
    throw;
  }
  state.folders[i].watch = watch;
  state.folder_of_watch[watch] = i;
  state.PollIfNeeded(i);
  return i;
}

const WatchDecisions& DecisionsOf(const FolderWatch::State& state) { return *state.decisions; }

FolderWatch::~FolderWatch() = default;

std::vector<FolderChanges> FolderWatch::Wait() {
  State& state = *state_;
  // Room for many events at once: a burst is taken in few reads.
  alignas(inotify_event) char buffer[64 * 1024];
  // A descriptor of -1 is passed over: no mount table, nothing that asks
  // to end in order.
  pollfd waited[3] = {
      {state.fd, POLLIN, 0}, {state.mount_table, POLLPRI, 0}, {EndRequestDescriptor(), POLLIN, 0}};
  // Subfolders found gone since the last wait are told at once.
  while (!state.decisions->HasChanges()) {
    ThrowIfEndRequested();
    state.decisions->TakeDue();
    if (state.decisions->HasChanges()) break;
    // Blocks until an event; a timer only while some file has a writer, or
    // some folder is polled.
    const int ready = ::poll(waited, 3, state.decisions->MillisecondsToNextDue());
    if (ready < 0) {
      if (errno == EINTR) continue;
      ThrowLastIoError();
    }
    if (ready == 0) continue;
    if ((waited[1].revents & (POLLPRI | POLLERR)) != 0) state.decisions->MountsChanged();
    ThrowIfEndRequested();
    if ((waited[0].revents & POLLIN) != 0) break;
  }
  // The events queued now, read until none is left: the close of a writer
  // that was done before its file was found free of writers was queued
  // before that, so it is among them and the file comes once.
  for (bool first = true;; first = false) {
    const ssize_t got = ::read(state.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN && (!first || state.decisions->HasChanges())) break;
    if (got <= 0) ThrowLastIoError();
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      state.Take(*event);
    }
  }
  return state.decisions->TakeChanges();
}

}  // namespace morvane
