// SPDX-License-Identifier: MIT
// Outputs on Linux: an unnamed file in the folder that takes its name once
// it is complete, or a hidden named one renamed into place.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <functional>
#include <memory>

#include "background_writer.h"
#include "failure.h"
#include "system_errors.h"
#include "fault_seams.h"
#include "file_attributes.h"
#include "folder.h"
#include "output_file.h"
#include "output_file_hooks.h"
#include "platform_testing.h"
#include "support.h"
#include "temporary_cleanup.h"

namespace morvane {

namespace {

std::atomic<bool> g_force_named_temporaries{false};


// Unnamed files are given a name through /proc, which needs no privilege.
bool CanNameUnnamedFiles() { return HasProcFileSystem() && !g_force_named_temporaries.load(); }

// A file under a hidden name is held by a lock for as long as its writer
// has it: a lock of the open file description, which every process of the
// machine sees whatever PID namespace or container it runs in (and over
// NFS every machine), so that no other run's sweep removes it. The lock is
// taken on a descriptor of its own, `holder`, which stays open until the
// file has its final name or is gone. A sweep takes a read lock itself
// before it removes a file: a writer refused its lock lost the file to
// that sweep. Where the file system keeps no locks, neither side gets one,
// and the sweep removes nothing.
enum class Hold { kTaken, kRefused };
Hold HoldAgainstSweeps(int fd, FileDescriptor& holder) {
  FileDescriptor held(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!held.is_open()) ThrowLastIoError();
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;  // the whole file
  if (::fcntl(held.get(), F_OFD_SETLK, &lock) != 0) {
    if (errno == EAGAIN || errno == EACCES) return Hold::kRefused;
    if (errno != ENOLCK && errno != EINVAL) ThrowLastIoError();
  }
  holder = std::move(held);
  return Hold::kTaken;
}

// Whether `name` in the folder is still the open file `fd`.
bool StillNamed(int directory, const std::string& name, int fd) {
  struct stat named {};
  struct stat open {};
  if (::fstat(fd, &open) != 0) ThrowLastIoError();
  if (::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    ThrowLastIoError();
  }
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Creates a hidden file of a fresh name with O_EXCL (so no link or earlier
// file is ever followed), held against sweeps, and returns its descriptor;
// the name is tracked. A sweep may take the file between its creation and
// its lock: then another name serves.
FileDescriptor CreateNamedFile(int directory, TemporaryName& name, FileDescriptor& holder) {
  for (;;) {
    const NamingSection section;
    name.Set(directory, NextTemporaryName());
    FileDescriptor fd(::openat(directory, name.name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, kNewFileMode));
    if (fd.is_open()) {
      if (HoldAgainstSweeps(fd.get(), holder) == Hold::kTaken && StillNamed(directory, name.name(), fd.get())) {
        return fd;
      }
      holder = FileDescriptor();
      name.Clear();  // the sweep that took it removes it
      continue;
    }
    const int error = errno;
    name.Clear();
    if (error != EEXIST) throw IoError(error);
  }
}

// Gives an unnamed file the name `name` in the folder `directory`; false if
// an entry of that name exists. Linux only: linking a file made with
// O_TMPFILE through /proc.
bool LinkUnnamedFileAs(int fd, int directory, const std::string& name) {
  if (::linkat(AT_FDCWD, ProcPathOf(fd).c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != EEXIST) ThrowLastIoError();
  return false;
}

// Gives an unnamed file a hidden name of its own, held against sweeps
// before the name exists (no other process can reach a file that has no
// name, so the lock is never refused).
void LinkUnnamedFile(int fd, int directory, TemporaryName& name, FileDescriptor& holder) {
  HoldAgainstSweeps(fd, holder);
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

}  // namespace

void ForceNamedTemporaryFilesForTesting(bool forced) { g_force_named_temporaries.store(forced); }

struct OutputFile::State {
  int directory = -1;  // the folder's, which outlives its outputs
  FileDescriptor fd;
  TemporaryName named;  // empty while the file has no name
  FileDescriptor holder;  // holds the lock against sweeps while it has one; closed last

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
  state->fd = CreateNamedFile(state->directory, state->named, state->holder);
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
  if (state.named.name().empty()) LinkUnnamedFile(state.fd.get(), state.directory, state.named, state.holder);
  state.fd.Close();
  if (::renameat(state.directory, state.named.name().c_str(), state.directory, target.c_str()) != 0) ThrowLastIoError();
  state.named.Clear();
  state.holder = FileDescriptor();  // in place: no sweep looks at it now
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

void RemoveIfLeftBehind(const Folder& folder, const std::string& name) {
  const int directory = DescriptorOf(folder);
  // Never a link followed, never a FIFO waited on.
  const FileDescriptor file(::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.is_open()) return;  // gone meanwhile, a link, or not ours to read: it stays
  // Refused: its writer holds it (or the file system keeps no locks).
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(file.get(), F_OFD_SETLK, &lock) != 0) return;
  if (StillNamed(directory, name, file.get())) ::unlinkat(directory, name.c_str(), 0);
}

bool RunsFlushFoldersForTesting() { return true; }

void FlushDirectory(const Folder& folder) {
  FileDescriptor directory = OpenForReading(folder);
  if (!directory.is_open()) ThrowLastIoError();
  g_flush_fault.FailIfInjected(FlushPoint::kDirectory, ".");
  // EINVAL: a file system that has nothing to flush for a directory.
  if (::fsync(directory.get()) != 0 && errno != EINVAL) ThrowLastIoError();
  directory.Close();
}

}  // namespace morvane
