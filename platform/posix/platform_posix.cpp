// SPDX-License-Identifier: MIT
// The platform layer on Linux. Most of it is POSIX; the calls only Linux
// (with glibc) has are marked "Linux only" where they are used, each with
// what serves where it fails: O_TMPFILE (a named hidden file), /proc/self/fd
// (the name opened again, or the folder's path), O_PATH, sync_file_range
// (nothing: the flush does the work), the extended-attribute calls (the
// attributes are left off, as a file system without them does),
// pthread_setattr_default_np and sched_getaffinity (the defaults stay).

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "background_writer.h"
#include "fault_seams.h"
#include "failure.h"
#include "ascii_case.h"
#include "output_file_hooks.h"
#include "permission_bits.h"
#include "console.h"
#include "folder.h"
#include "output_file.h"
#include "process.h"
#include "scratch_file.h"
#include "system_errors.h"
#include "platform_testing.h"
#include "temporary_names.h"

namespace morvane {

namespace {

struct ErrorMessage {
  int error_code;
  const char* message;
};

// The messages users know from the program; every other code is shown as
// "I/O error N" with the system's own number.
constexpr ErrorMessage kErrorMessages[] = {
    {ENOENT, "File not found"},
    {ENOTDIR, "Invalid filename"},
    {ENAMETOOLONG, "Invalid filename"},
    {ELOOP, "Invalid filename"},
    {EMFILE, "Too many open files"},
    {ENFILE, "Too many open files"},
    {EACCES, "File access denied"},
    {EPERM, "File access denied"},
    {EISDIR, "File access denied"},
    {EROFS, "File access denied"},
    {ETXTBSY, "File access denied"},
    {ENOSPC, "Disk full"},
    {EDQUOT, "Disk full"},
    {EFBIG, "Disk full"},
};

std::atomic<bool> g_force_named_temporaries{false};
std::atomic<bool> g_fold_case_in_lookups{false};

// An open file descriptor, closed when it goes out of scope. Close() is the
// checked way to close it.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.Release();
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);  // only on paths that already fail
  }

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }
  void Close() {
    if (::close(Release()) != 0) ThrowLastIoError();
  }

 private:
  int fd_ = -1;
};

void WriteAll(int fd, std::string_view bytes) {
  FailIfWriteFaultInjected(bytes);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowLastIoError();
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;  // never set-uid, set-gid or sticky
// New files get these less the umask, which the system applies itself.
constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

// The hidden names that exist for the moment, so that an interrupted
// process can remove them on its way out, however many there are. Signal
// handlers may only read plain memory: the names live in slots of a list
// that only ever grows (a slot is reused, never freed), so a handler can
// walk it at any moment.
class TemporaryNames {
 public:
  enum : int { kFree, kClaimed, kNamed };
  static constexpr size_t kNameSize = 48;  // ".morvane." + pid + "-" + counter fits with room

  struct Slot {
    std::atomic<int> state{kClaimed};
    int directory = -1;  // the folder's descriptor, open while the name is
    char name[kNameSize] = {};
    Slot* next = nullptr;  // set once, before the slot is published
  };

  // Claims a slot for `name` in the folder `directory`; the name must be
  // shorter than kNameSize.
  Slot* Add(int directory, const std::string& name) {
    Slot* slot = ClaimFreeSlot();
    if (slot == nullptr) {
      slot = new Slot;  // stays for the rest of the process, reachable from head_
      slot->next = head_.load();
      while (!head_.compare_exchange_weak(slot->next, slot)) {
      }
    }
    slot->directory = directory;
    std::memcpy(slot->name, name.c_str(), std::min(name.size() + 1, kNameSize));
    slot->name[kNameSize - 1] = '\0';
    slot->state.store(kNamed);
    return slot;
  }
  static void Remove(Slot* slot) {
    if (slot != nullptr) slot->state.store(kFree);
  }
  // Async-signal-safe.
  void UnlinkAll() {
    for (Slot* slot = head_.load(); slot != nullptr; slot = slot->next) {
      if (slot->state.load() == kNamed) ::unlinkat(slot->directory, slot->name, 0);
    }
  }

 private:
  Slot* ClaimFreeSlot() {
    for (Slot* slot = head_.load(); slot != nullptr; slot = slot->next) {
      int expected = kFree;
      if (slot->state.compare_exchange_strong(expected, kClaimed)) return slot;
    }
    return nullptr;
  }

  std::atomic<Slot*> head_{nullptr};
};

TemporaryNames g_temporary_names;

// Once a signal that ends the process has arrived, no thread makes another
// hidden name: g_ending tells them, and the cleanup first waits for the
// threads that are making one (g_naming counts them) to have it in the
// list. Each side announces itself before it looks at the other's flag, so
// that at least one of them sees the other.
std::atomic<bool> g_ending{false};
std::atomic<int> g_naming{0};
std::atomic<void (*)()> g_signal_cleanup_hook{nullptr};

// The span in which a thread makes a hidden entry and lists its name. The
// ending signals are held back on the thread meanwhile, so that the cleanup
// never runs on a thread that is inside it.
class NamingSection {
 public:
  NamingSection() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &held_);
    g_naming.fetch_add(1);
    if (g_ending.load()) {
      g_naming.fetch_sub(1);
      for (;;) ::pause();  // the process is ending: the cleanup's thread ends it
    }
  }
  NamingSection(const NamingSection&) = delete;
  NamingSection& operator=(const NamingSection&) = delete;
  ~NamingSection() {
    g_naming.fetch_sub(1);
    ::pthread_sigmask(SIG_SETMASK, &held_, nullptr);
  }

 private:
  sigset_t held_;
};

std::atomic<bool> g_termination_is_success{false};

extern "C" void RemoveTemporariesAndEnd(int signal_number) {
  const int saved_errno = errno;
  g_ending.store(true);
  while (g_naming.load() != 0) {
    const timespec a_moment{0, 100000};
    ::nanosleep(&a_moment, nullptr);
  }
  g_temporary_names.UnlinkAll();
  if (void (*hook)() = g_signal_cleanup_hook.load(); hook != nullptr) hook();
  if (signal_number == SIGTERM && g_termination_is_success.load()) ::_exit(0);
  errno = saved_errno;
  // The handler was reset to the default on entry: the signal ends the
  // process as it would have, once this handler returns.
  ::raise(signal_number);
}

// Every signal whose default action ends the process; only SIGKILL (which
// cannot be caught) may end it without its named temporaries removed.
// SIGXFSZ is not among them: a file-size limit makes a write fail instead.
std::vector<int> EndingSignals() {
  std::vector<int> signals = {SIGHUP, SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
                              SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,  SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM,
                              SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time) signals.push_back(real_time);
  return signals;
}

// Once per process, before the first output: an interrupted run removes its
// named temporary files, and a file-size limit makes a write fail with EFBIG
// ("Disk full") instead of killing the process without a word. A signal the
// process ignores or handles itself is left as it is.
void PrepareProcessForOutputs() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::signal(SIGXFSZ, SIG_IGN);
    for (const int signal_number : EndingSignals()) {
      struct sigaction current {};
      if (::sigaction(signal_number, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
          current.sa_handler != SIG_DFL) {
        continue;
      }
      struct sigaction cleanup {};
      cleanup.sa_handler = RemoveTemporariesAndEnd;
      sigfillset(&cleanup.sa_mask);  // one cleanup at a time
      cleanup.sa_flags = SA_RESETHAND;
      ::sigaction(signal_number, &cleanup, nullptr);
    }
  });
}

// Unnamed files are given a name through /proc, which needs no privilege.
bool CanNameUnnamedFiles() {
  static const bool has_proc = ::access("/proc/self/fd", X_OK) == 0;
  return has_proc && !g_force_named_temporaries.load();
}

std::string NextTemporaryName() {
  static std::atomic<unsigned> counter{0};
  // O_EXCL and EEXIST sort out a name that exists all the same.
  return TemporaryNameOf(static_cast<uint64_t>(::getpid()), counter.fetch_add(1));
}

// A hidden name that stands for a file for the moment; if a signal ends the
// process meanwhile, the file of that name is removed on the way out.
class TemporaryName {
 public:
  TemporaryName() = default;
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  ~TemporaryName() { Clear(); }

  void Set(int directory, std::string name) {
    Clear();
    name_ = std::move(name);
    slot_ = g_temporary_names.Add(directory, name_);
  }
  void Clear() {  // the name no longer stands for a file
    TemporaryNames::Remove(slot_);
    slot_ = nullptr;
    name_.clear();
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  TemporaryNames::Slot* slot_ = nullptr;
};

// Creates a hidden file of a fresh name with O_EXCL (so no link or earlier
// file is ever followed) and returns its descriptor; the name is tracked.
FileDescriptor CreateNamedFile(int directory, TemporaryName& name) {
  for (;;) {
    const NamingSection section;
    name.Set(directory, NextTemporaryName());
    FileDescriptor fd(::openat(directory, name.name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, kNewFileMode));
    if (fd.is_open()) return fd;
    const int error = errno;
    name.Clear();
    if (error != EEXIST) throw IoError(error);
  }
}

// The path that reaches what a descriptor stands for (Linux's /proc).
std::string ProcPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Gives an unnamed file the name `name` in the folder `directory`; false if
// an entry of that name exists. Linux only: linking a file made with
// O_TMPFILE through /proc.
bool LinkUnnamedFileAs(int fd, int directory, const std::string& name) {
  if (::linkat(AT_FDCWD, ProcPathOf(fd).c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != EEXIST) ThrowLastIoError();
  return false;
}

// Gives an unnamed file a hidden name of its own.
void LinkUnnamedFile(int fd, int directory, TemporaryName& name) {
  for (;;) {
    const NamingSection section;
    name.Set(directory, NextTemporaryName());
    try {
      if (LinkUnnamedFileAs(fd, directory, name.name())) return;
    } catch (const IoError&) {
      name.Clear();
      throw;
    }
    name.Clear();
  }
}

// Where the new file's owner differs from the replaced one's, hands it to
// that owner and group as far as the process may: root always, the owner
// of both only to a group of its own.
void TakeOwnerOf(int fd, const struct stat& replaced, const struct stat& created) {
  if (replaced.st_uid == created.st_uid && replaced.st_gid == created.st_gid) return;
  if (::geteuid() == 0) {
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) ThrowLastIoError();
  } else if (replaced.st_uid == created.st_uid) {
    // EPERM: not a member of that group; the file keeps the process's group.
    if (::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) != 0 && errno != EPERM) ThrowLastIoError();
  }
}

// Errors that mean "the process may not, or the file system cannot": the
// attribute is then left off, as with an owner that cannot be kept.
bool MayNotSetAttribute(int error_code) {
  return error_code == EPERM || error_code == EACCES || error_code == ENOTSUP || error_code == EOPNOTSUPP ||
         error_code == ENODATA || error_code == ERANGE || error_code == E2BIG || error_code == ENOSPC;
}

// One extended attribute of the file at `path` (not followed if a link); false
// where it cannot be read. Linux only, as are the other attribute calls.
bool ReadAttribute(const std::string& path, const char* name, std::string& value) {
  for (;;) {
    const ssize_t size = ::lgetxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<size_t>(size));
    const ssize_t got = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // it grew meanwhile: read it again
  }
}

// The names of the file's extended attributes, NUL-separated; empty where it
// has none or the file system keeps none.
std::string AttributeNames(const std::string& path) {
  for (;;) {
    const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
    if (size <= 0) return {};
    std::string names(static_cast<size_t>(size), '\0');
    const ssize_t got = ::llistxattr(path.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      return names;
    }
    if (errno != ERANGE) return {};
  }
}

// Gives the new file the permissions of the regular file it replaces: its
// permission bits (never set-uid, set-gid or sticky), its access ACL and its
// extended attributes, where the process may set them, as `cp -p` would.
// Nobody gains access the replaced file did not give: a group that could not
// be kept gets at most what others get, and where the ACL cannot be copied
// the owning group gets no more than its own entry allowed.
void TakePermissionsOf(int fd, const std::string& target, const struct stat& replaced) {
  struct stat owned {};
  if (::fstat(fd, &owned) != 0) ThrowLastIoError();
  const bool group_kept = owned.st_gid == replaced.st_gid;
  mode_t mode = replaced.st_mode & kPermissionBits;
  if (!group_kept) mode = GroupBitsAtMostOthers(mode);
  const std::string names = AttributeNames(target);
  std::string acl;
  bool has_acl = false;
  for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    if (std::strcmp(names.c_str() + at, kAccessAclAttribute) == 0) has_acl = ReadAttribute(target, kAccessAclAttribute, acl);
  }
  if (has_acl) {
    // With an ACL, the group bits of the mode are its mask, not the group's
    // own permissions: until the ACL is in place the group gets only those.
    const int group = AclPermissions(acl, kAclGroupObject);
    const int mask = AclPermissions(acl, kAclMask);
    if (group >= 0) mode = (mode & ~S_IRWXG) | (mode & (static_cast<mode_t>(group & (mask >= 0 ? mask : 07)) << 3));
    if (!group_kept) acl = AclWithGroupAtMostOthers(std::move(acl));
  }
  // The new file got the folder's default ACL, if it has one, as any new
  // file does: the replaced file's access is the one to keep, so without an
  // ACL of its own none stays (before the mode, whose group bits an ACL
  // would take for its mask).
  if (!has_acl && ::fremovexattr(fd, kAccessAclAttribute) != 0 && errno != ENODATA && errno != ENOTSUP &&
      errno != EOPNOTSUPP) {
    ThrowLastIoError();
  }
  if (::fchmod(fd, mode) != 0) {
    // A file system that cannot take a mode (vfat, some FUSE ones) keeps
    // its own: the output still replaces the old one where that gives
    // nobody more than the old file did.
    const int error = errno;
    struct stat given {};
    if (!(error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EPERM) || ::fstat(fd, &given) != 0 ||
        (given.st_mode & kPermissionBits & ~mode) != 0) {
      throw IoError(error);
    }
  }
  for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    const char* name = names.c_str() + at;
    // Capabilities are privileges, like the set-uid bit: never passed on.
    if (std::strcmp(name, "security.capability") == 0) continue;
    std::string value;
    if (std::strcmp(name, kAccessAclAttribute) == 0) {
      value = acl;
    } else if (!ReadAttribute(target, name, value)) {
      continue;
    }
    if (::fsetxattr(fd, name, value.data(), value.size(), 0) != 0 && !MayNotSetAttribute(errno)) ThrowLastIoError();
  }
}


bool IsReadOnly(int directory, const std::string& name, const struct stat& status) {
  return (status.st_mode & kAnyWriteBit) == 0 || ::faccessat(directory, name.c_str(), W_OK, 0) != 0;
}

int DescriptorOf(const Folder& folder) { return static_cast<int>(folder.handle()); }

// The folder opened for reading its entries or flushing it (its own
// descriptor only finds entries).
FileDescriptor OpenForReading(const Folder& folder) {
  return FileDescriptor(::openat(DescriptorOf(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A path to an entry of the folder, for the calls that take no descriptor
// (the extended attributes): through /proc where there is one, so that it
// reaches that folder whatever its path stands for by now.
std::string EntryPath(const Folder& folder, const std::string& name) {
  static const bool has_proc = ::access("/proc/self/fd", X_OK) == 0;
  return (has_proc ? ProcPathOf(DescriptorOf(folder)) + "/" : folder.system_path() + "/") + name;
}

}  // namespace

std::string MessageForErrorCode(int error_code) {
  for (const ErrorMessage& entry : kErrorMessages) {
    if (entry.error_code == error_code) return entry.message;
  }
  return "I/O error " + std::to_string(error_code);
}

std::string SystemErrorText(int error_code) {
  char text[256] = {};
  // The GNU strerror_r returns its text, which need not be in `text`.
  const char* said = ::strerror_r(error_code, text, sizeof text);
  return said != nullptr ? std::string(said) : std::string();
}

void ThrowLastIoError() { throw IoError(errno); }
void ThrowFileNotFound() { throw IoError(ENOENT); }

void EndProcessNow(int status) { std::_Exit(status); }

int DiskFullErrorCodeForTesting() { return ENOSPC; }
void ForceNamedTemporaryFilesForTesting(bool forced) { g_force_named_temporaries.store(forced); }

void SetSignalCleanupHookForTesting(void (*hook)()) { g_signal_cleanup_hook.store(hook); }
void FoldCaseInLookupsForTesting(bool folded) { g_fold_case_in_lookups.store(folded); }

Folder Folder::Open(const std::string& path) {
  // O_PATH needs no right to read the folder, only to enter it, as a change
  // of directory would; a folder that cannot be read fails when it is
  // listed.
  FileDescriptor fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.is_open()) ThrowLastIoError();
  if (::faccessat(fd.get(), ".", X_OK, 0) != 0) ThrowLastIoError();
  // Named by its full path without links, as the system names a current
  // directory.
  const std::unique_ptr<char, void (*)(void*)> full(::realpath(path.c_str(), nullptr), std::free);
  std::string named = full ? std::string(full.get()) : path;
  std::string system_path = named;
  return Folder(std::move(named), std::move(system_path), fd.Release());
}

Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)), system_path_(std::move(other.system_path_)), handle_(std::exchange(other.handle_, -1)) {}

Folder::~Folder() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool ForEachDirectoryEntry(const Folder& folder, const std::function<void(std::string_view)>& visit) {
  FileDescriptor fd = OpenForReading(folder);
  if (!fd.is_open()) return false;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd.get()), ::closedir);
  if (!dir) return false;
  fd.Release();  // the listing owns it now
  for (;;) {
    errno = 0;
    errno = InjectedDirectoryReadFault();
    const dirent* entry = errno == 0 ? ::readdir(dir.get()) : nullptr;
    if (entry == nullptr) break;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    visit(std::string_view(entry->d_name));
  }
  // The end and a failure look alike but for errno: a listing cut short
  // must never pass for a whole one.
  if (errno != 0) ThrowLastIoError();
  return true;
}

std::string ListedNameOf(std::string_view disk_name) { return UpperCase(disk_name); }

namespace {

// The name a lookup of `name` reaches: itself, unless a test has the
// lookups fold case, where it is the entry equal to it under the fold.
std::string LookedUp(const Folder& folder, const std::string& name) {
  if (!g_fold_case_in_lookups.load()) return name;
  std::string exact;
  std::string folded;
  ForEachDirectoryEntry(folder, [&](std::string_view entry) {
    if (entry == name) {
      exact = entry;
    } else if (folded.empty() && EqualIgnoringCase(entry, name)) {
      folded = entry;
    }
  });
  return !exact.empty() ? exact : !folded.empty() ? folded : name;
}

}  // namespace

PathKind KindOfPath(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return PathKind::kMissing;
  return S_ISDIR(status.st_mode) ? PathKind::kFolder : PathKind::kOther;
}

std::string FolderPartOf(const std::string& path) {
  const size_t separator = path.rfind('/');
  return separator == std::string::npos ? std::string(".") : path.substr(0, separator + 1);
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

bool MayBeAnotherEntrysShortName(std::string_view) { return false; }  // no 8.3 names here

std::optional<ModificationTime> ModificationTimeOf(const Folder& folder, const std::string& disk_name) {
  struct stat status {};
  if (::fstatat(DescriptorOf(folder), LookedUp(folder, disk_name).c_str(), &status, 0) != 0) {
    if (errno == ENOENT) return std::nullopt;
    ThrowLastIoError();
  }
  return ModificationTime{status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

EntryLookup LookUpEntry(const Folder& folder, const std::string& disk_name) {
  struct stat status {};
  EntryLookup lookup;
  lookup.exists = ::fstatat(DescriptorOf(folder), LookedUp(folder, disk_name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  if (lookup.exists && !S_ISLNK(status.st_mode)) {
    lookup.modified = ModificationTime{status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
  }
  return lookup;
}

std::string CaseBlindName(std::string_view disk_name) { return UpperCase(disk_name); }

// Names are bytes, and case matters.
std::string EntryIdentity(std::string_view disk_name) { return std::string(disk_name); }

InputFile InputFile::Open(const Folder& folder, const std::string& disk_name) {
  // The entry is looked at before it is opened for reading: opening a FIFO
  // would release a program waiting to write into it, and opening a device
  // can act on it. O_PATH opens neither; the file it found is then opened
  // for reading through /proc, which reaches that very file, whatever the
  // name stands for by then.
  // Linux only: O_PATH and /proc; without /proc the name is opened again.
  FileDescriptor found(::openat(DescriptorOf(folder), disk_name.c_str(), O_PATH | O_CLOEXEC));
  if (!found.is_open()) ThrowLastIoError();
  struct stat status {};
  if (::fstat(found.get(), &status) != 0) ThrowLastIoError();
  if (!S_ISREG(status.st_mode)) throw IoError(EACCES);
  const std::string reopened = ProcPathOf(found.get());
  const bool has_proc = ::access("/proc/self/fd", X_OK) == 0;
  // Without /proc, the name again; O_NONBLOCK keeps a FIFO put there
  // meanwhile from blocking, and it is refused below.
  FileDescriptor fd(has_proc ? ::open(reopened.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)
                             : ::openat(DescriptorOf(folder), disk_name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.is_open()) ThrowLastIoError();
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) ThrowLastIoError();
  if (!S_ISREG(opened.st_mode) || opened.st_ino != status.st_ino || opened.st_dev != status.st_dev) {
    throw IoError(EACCES);
  }
  return InputFile(fd.Release(), static_cast<uint64_t>(opened.st_size));
}

InputFile::InputFile(InputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)), size_(other.size_) {}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));  // only on paths that already fail
}

size_t InputFile::Read(char* buffer, size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer, capacity);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) ThrowLastIoError();
  }
}

void InputFile::Close() {
  if (::close(static_cast<int>(std::exchange(handle_, -1))) != 0) ThrowLastIoError();
}

struct OutputFile::State {
  int directory = -1;  // the folder's, which outlives its outputs
  FileDescriptor fd;
  TemporaryName named;  // empty while the file has no name

  ~State() {
    fd = FileDescriptor();
    if (!named.name().empty()) ::unlinkat(directory, named.name().c_str(), 0);  // never placed
  }
};

void OutputFile::StateDeleter::operator()(State* state) const { delete state; }

std::unique_ptr<OutputFile::State, OutputFile::StateDeleter> CreateOutputState(const Folder& folder) {
  std::unique_ptr<OutputFile::State, OutputFile::StateDeleter> state(new OutputFile::State);
  state->directory = DescriptorOf(folder);
  PrepareProcessForOutputs();
  if (CanNameUnnamedFiles()) {
    // Linux only: an unnamed file in the folder (O_TMPFILE).
    state->fd = FileDescriptor(::openat(state->directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode));
    if (state->fd.is_open()) return state;
    // Refused by this file system (or kernel): a named file serves instead.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) ThrowLastIoError();
  }
  state->fd = CreateNamedFile(state->directory, state->named);
  return state;
}

void WriteOutputPiece(OutputFile::State& state, std::string_view bytes) { WriteAll(state.fd.get(), bytes); }

std::function<void(std::string_view)> BackgroundOutputWrite(OutputFile::State& state, uint64_t written_before) {
  // Starts the write-back of each piece, so that little is left for the
  // flush at the end. Where the system cannot, the data is written back
  // later all the same (Linux only: sync_file_range; the flush before the
  // file takes its name does not depend on it).
  const int fd = state.fd.get();
  return [fd, offset = static_cast<off_t>(written_before)](std::string_view piece) mutable {
    WriteAll(fd, piece);
    ::sync_file_range(fd, offset, static_cast<off_t>(piece.size()), SYNC_FILE_RANGE_WRITE);
    offset += static_cast<off_t>(piece.size());
  };
}

void FlushFileData(OutputFile::State& state) {
  if (::fdatasync(state.fd.get()) != 0) ThrowLastIoError();
}

void OutputFile::PlaceAs(const std::string& target, Flush flush, bool target_seen_missing) {
  Finish();
  State& state = *state_;
  if (target_seen_missing && state.named.name().empty()) {
    // A new output: the complete file takes its name in one step, which
    // fails if an entry of that name appeared meanwhile.
    if (flush == Flush::kAlways) FlushOutputData(state, target);
    if (LinkUnnamedFileAs(state.fd.get(), state.directory, target)) {
      state.fd.Close();
      return;
    }
  }
  struct stat replaced {};
  const bool replaces = ::fstatat(state.directory, target.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0;
  if (!replaces && errno != ENOENT) ThrowLastIoError();
  if (replaces && S_ISDIR(replaced.st_mode)) throw IoError(EISDIR);
  if (replaces && S_ISREG(replaced.st_mode)) {
    if (IsReadOnly(state.directory, target, replaced)) throw IoError(EACCES);
    struct stat created {};
    if (::fstat(state.fd.get(), &created) != 0) ThrowLastIoError();
    NamingFailures(target, kPermissionsStep, [&] {
      TakeOwnerOf(state.fd.get(), replaced, created);
      // After the owner: a change of owner clears bits the file should keep.
      TakePermissionsOf(state.fd.get(), EntryPath(folder_, target), replaced);
    });
  }
  if (flush == Flush::kAlways || (flush == Flush::kIfReplacing && replaces)) FlushOutputData(state, target);
  if (state.named.name().empty()) LinkUnnamedFile(state.fd.get(), state.directory, state.named);
  state.fd.Close();
  if (::renameat(state.directory, state.named.name().c_str(), state.directory, target.c_str()) != 0) ThrowLastIoError();
  state.named.Clear();
}

void CheckReplaceable(const Folder& folder, const std::string& target) {
  struct stat status {};
  if (::fstatat(DescriptorOf(folder), target.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;
    ThrowLastIoError();
  }
  if (S_ISDIR(status.st_mode)) throw IoError(EISDIR);
  if (S_ISREG(status.st_mode) && IsReadOnly(DescriptorOf(folder), target, status)) throw IoError(EACCES);
}

bool OwnerIsGone(uint64_t owner) {
  // ESRCH: no such process; EPERM: one of another user's, alive.
  return owner != static_cast<uint64_t>(::getpid()) && owner <= INT_MAX &&
         ::kill(static_cast<pid_t>(owner), 0) != 0 && errno == ESRCH;
}

void RemoveIfYouMay(const Folder& folder, const std::string& name) { ::unlinkat(DescriptorOf(folder), name.c_str(), 0); }

bool RunsFlushFoldersForTesting() { return true; }

void FlushDirectory(const Folder& folder) {
  FileDescriptor directory = OpenForReading(folder);
  if (!directory.is_open()) ThrowLastIoError();
  FailIfFlushFaultInjected(FlushPoint::kDirectory, ".");
  // EINVAL: a file system that has nothing to flush for a directory.
  if (::fsync(directory.get()) != 0 && errno != EINVAL) ThrowLastIoError();
  directory.Close();
}

namespace {
// The standard streams that were closed when the program started: they now
// stand open on the null device, and writing to them fails as it would have.
bool g_stream_was_closed[3] = {};
}  // namespace

void EnsureStandardStreamsOpen() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    g_stream_was_closed[fd] = true;
    // The lowest free descriptor: this one, as those below it are open.
    const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened < 0) ThrowLastIoError();
    if (opened != fd) {
      const bool moved = ::dup2(opened, fd) == fd;
      ::close(opened);
      if (!moved) ThrowLastIoError();
    }
  }
}

void UseSmallThreadStacks() {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return;  // the default stays: nothing is lost
  ::pthread_attr_setstacksize(&attributes, size_t{1} << 20);
  ::pthread_setattr_default_np(&attributes);  // Linux only (glibc)
  ::pthread_attr_destroy(&attributes);
}

unsigned UsableProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) != 0) return 1;  // Linux only
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

size_t OpenFileLimit() {
  rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return size_t{1} << 20;
  return static_cast<size_t>(limit.rlim_cur);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

void ReportClosedPipesAsWriteFailures() { ::signal(SIGPIPE, SIG_IGN); }

// Here Ctrl+C is SIGINT, which ends the process once its named temporaries
// are removed; a shell reports it as status 130 (128 + 2).
void EndOnConsoleInterrupt(int) {}

void EndWithSuccessWhenAskedToTerminate() {
  g_termination_is_success.store(true);
  PrepareProcessForOutputs();  // the handler that removes the temporaries, in place now
}

void WriteOutput(Stream stream, std::string_view text) {
  if (g_stream_was_closed[stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO]) throw IoError(EBADF);
  FILE* file = stream == Stream::kOutput ? stdout : stderr;
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0) ThrowLastIoError();
}

bool IsTerminal(Stream stream) { return ::isatty(stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO) == 1; }

std::string ScratchDirectory() {
  const char* const from_environment = std::getenv("TMPDIR");
  return from_environment != nullptr && *from_environment != '\0' ? from_environment : "/tmp";
}

ScratchFile::ScratchFile() : handle_(-1) {
  const std::string directory = ScratchDirectory();
  // Linux only: O_TMPFILE; else a named file, removed at once.
  int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string name = directory + "/morvane-memo-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) ThrowLastIoError();
    ::unlink(name.c_str());
  }
  handle_ = fd;
}

ScratchFile::~ScratchFile() { ::close(static_cast<int>(handle_)); }

void ScratchFile::Write(uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(static_cast<int>(handle_), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowLastIoError();
    }
    bytes.remove_prefix(static_cast<size_t>(written));
    offset += static_cast<uint64_t>(written);
  }
}

void ScratchFile::Read(uint64_t offset, char* buffer, size_t length) const {
  FailIfScratchReadFaultInjected();
  while (length > 0) {
    const ssize_t got = ::pread(static_cast<int>(handle_), buffer, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowLastIoError();
    if (got == 0) throw IoError(EIO);
    buffer += got;
    length -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
}

}  // namespace morvane
