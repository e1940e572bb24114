#include "posix_file.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

#include "failure.h"

namespace morvane {

namespace {

WriteFunction g_write = ::write;
std::atomic<bool> g_force_named_temporaries{false};

constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;  // never set-uid, set-gid or sticky
// New files get these less the umask, which the system applies itself.
constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
constexpr char kTemporaryPrefix[] = ".morvane.";

// The hidden names that exist for the moment, so that an interrupted
// process can remove them on its way out. Signal handlers may only read
// plain memory, hence fixed slots instead of a container.
class TemporaryNames {
 public:
  static constexpr size_t kSlots = 256;
  static constexpr size_t kNameSize = 48;

  // Claims a slot for `name`; -1 when all are taken (the name then goes
  // untracked, which only a signal at that moment could show).
  int Add(const std::string& name) {
    if (name.size() >= kNameSize) return -1;
    for (size_t i = 0; i < kSlots; ++i) {
      int expected = kFree;
      if (slots_[i].state.compare_exchange_strong(expected, kClaimed)) {
        std::memcpy(slots_[i].name, name.c_str(), name.size() + 1);
        slots_[i].state.store(kNamed);
        return static_cast<int>(i);
      }
    }
    return -1;
  }
  void Remove(int slot) {
    if (slot >= 0) slots_[static_cast<size_t>(slot)].state.store(kFree);
  }
  // Async-signal-safe.
  void UnlinkAll() {
    for (Slot& slot : slots_) {
      if (slot.state.load() == kNamed) ::unlink(slot.name);
    }
  }

 private:
  enum : int { kFree, kClaimed, kNamed };
  struct Slot {
    std::atomic<int> state{kFree};
    char name[kNameSize] = {};
  };
  std::array<Slot, kSlots> slots_;
};

TemporaryNames g_temporary_names;

extern "C" void RemoveTemporariesAndEnd(int signal_number) {
  g_temporary_names.UnlinkAll();
  // The handler was reset to the default on entry: the signal ends the
  // process as it would have, once this handler returns.
  ::raise(signal_number);
}

// Once per process, before the first output: an interrupted run removes its
// named temporary file, and a file-size limit makes a write fail with EFBIG
// ("Disk full") instead of killing the process without a word.
void PrepareProcessForOutputs() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::signal(SIGXFSZ, SIG_IGN);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      struct sigaction current {};
      if (::sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction cleanup {};
      cleanup.sa_handler = RemoveTemporariesAndEnd;
      sigemptyset(&cleanup.sa_mask);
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
  // A child process after fork may share the prefix: O_EXCL and EEXIST sort
  // that out.
  static const std::string prefix = kTemporaryPrefix + std::to_string(::getpid()) + "-";
  return prefix + std::to_string(counter.fetch_add(1));
}

// Creates a hidden file of a fresh name with O_EXCL (so no link or earlier
// file is ever followed) and returns its descriptor; the name is tracked.
FileDescriptor CreateNamedFile(TemporaryName& name) {
  for (;;) {
    name.Set(NextTemporaryName());
    FileDescriptor fd(::open(name.name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, kNewFileMode));
    if (fd.is_open()) return fd;
    const int error = errno;
    name.Clear();
    if (error != EEXIST) throw IoError(error);
  }
}

// Gives an unnamed file the name `name`; false if an entry of that name exists.
bool LinkUnnamedFileAs(int fd, const std::string& name) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno != EEXIST) ThrowLastIoError();
  return false;
}

// Gives an unnamed file a hidden name of its own.
void LinkUnnamedFile(int fd, TemporaryName& name) {
  for (;;) {
    name.Set(NextTemporaryName());
    try {
      if (LinkUnnamedFileAs(fd, name.name())) return;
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

bool IsReadOnly(const std::string& name, const struct stat& status) {
  return (status.st_mode & kAnyWriteBit) == 0 || ::access(name.c_str(), W_OK) != 0;
}

}  // namespace

void TemporaryName::Set(std::string name) {
  Clear();
  name_ = std::move(name);
  slot_ = g_temporary_names.Add(name_);
}

void TemporaryName::Clear() {
  g_temporary_names.Remove(slot_);
  slot_ = -1;
  name_.clear();
}

void SetWriteFunctionForTesting(WriteFunction write_function) {
  g_write = write_function != nullptr ? write_function : ::write;
}

void ForceNamedTemporaryFilesForTesting(bool forced) { g_force_named_temporaries.store(forced); }

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);  // only on paths that already fail
}

int FileDescriptor::Release() { return std::exchange(fd_, -1); }

void FileDescriptor::Close() {
  if (::close(Release()) != 0) ThrowLastIoError();
}

InputFile OpenRegularFileForReading(const std::string& name) {
  // O_NONBLOCK: a FIFO is refused below instead of waited on for a writer.
  FileDescriptor fd(::open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.is_open()) ThrowLastIoError();
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) ThrowLastIoError();
  if (!S_ISREG(status.st_mode)) throw IoError(EACCES);
  return {std::move(fd), status.st_size};
}

size_t ReadSome(int fd, char* buffer, size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, capacity);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) ThrowLastIoError();
  }
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = g_write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowLastIoError();
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

BackgroundWriter::BackgroundWriter(int fd, off_t written_before) try
    : fd_(fd), written_(written_before), thread_(&BackgroundWriter::Run, this) {
} catch (const std::system_error& failure) {
  throw IoError(failure.code().value());  // no thread to be had: an error code like any other
}

BackgroundWriter::~BackgroundWriter() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundWriter::WaitForIdle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return !has_pending_; });
  if (error_code_ != 0) throw IoError(error_code_);
}

void BackgroundWriter::Write(std::string_view bytes) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitForIdle(lock);
    pending_ = bytes;
    has_pending_ = true;
  }
  changed_.notify_all();
}

void BackgroundWriter::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  WaitForIdle(lock);
}

void BackgroundWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return has_pending_ || stopping_; });
    if (!has_pending_) return;
    const std::string_view bytes = pending_;
    lock.unlock();
    int error_code = 0;
    try {
      WriteAll(fd_, bytes);
      // Starts the write-back of this piece without waiting for it. Where
      // the system cannot, the data is written back later all the same.
      ::sync_file_range(fd_, written_, static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
      written_ += static_cast<off_t>(bytes.size());
    } catch (const IoError& failure) {
      error_code = failure.error_code();  // raised on the converting thread
    }
    lock.lock();
    if (error_code_ == 0) error_code_ = error_code;
    has_pending_ = false;
    changed_.notify_all();
  }
}

OutputFile::OutputFile(std::string checked_target) : checked_target_(std::move(checked_target)) {}

OutputFile::~OutputFile() {
  Abandon();
  fd_ = FileDescriptor();
  if (!named_.name().empty()) ::unlink(named_.name().c_str());
}

void OutputFile::Abandon() { writer_.reset(); }

void OutputFile::Create() {
  if (!checked_target_.empty()) CheckReplaceable(checked_target_);
  PrepareProcessForOutputs();
  if (CanNameUnnamedFiles()) {
    fd_ = FileDescriptor(::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode));
    if (fd_.is_open()) return;
    // Refused by this file system (or kernel): a named file serves instead.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) ThrowLastIoError();
  }
  fd_ = CreateNamedFile(named_);
}

void OutputFile::Write(std::string_view bytes) {
  if (!fd_.is_open()) Create();
  if (writer_) {
    writer_->Write(bytes);
    return;
  }
  if (written_ == 0) {
    // Most files fit one buffer: written here, with no thread to start.
    WriteAll(fd_.get(), bytes);
    written_ += static_cast<off_t>(bytes.size());
    return;
  }
  writer_ = std::make_unique<BackgroundWriter>(fd_.get(), written_);
  writer_->Write(bytes);
}

void OutputFile::Finish() {
  if (!fd_.is_open()) Create();
  if (writer_) {
    writer_->Finish();
    writer_.reset();
  }
}

void OutputFile::PlaceAs(const std::string& target, Flush flush, bool target_seen_missing) {
  Finish();
  if (target_seen_missing && named_.name().empty()) {
    // A new output: the complete file takes its name in one step, which
    // fails if an entry of that name appeared meanwhile.
    if (flush == Flush::kAlways && ::fdatasync(fd_.get()) != 0) ThrowLastIoError();
    if (LinkUnnamedFileAs(fd_.get(), target)) {
      fd_.Close();
      return;
    }
  }
  struct stat replaced {};
  const bool replaces = ::lstat(target.c_str(), &replaced) == 0;
  if (!replaces && errno != ENOENT) ThrowLastIoError();
  if (replaces && S_ISDIR(replaced.st_mode)) throw IoError(EISDIR);
  if (replaces && S_ISREG(replaced.st_mode)) {
    if (IsReadOnly(target, replaced)) throw IoError(EACCES);
    struct stat created {};
    if (::fstat(fd_.get(), &created) != 0) ThrowLastIoError();
    TakeOwnerOf(fd_.get(), replaced, created);
    // After the owner: a change of owner clears bits the file should keep.
    const mode_t mode = replaced.st_mode & kPermissionBits;
    if (::fchmod(fd_.get(), mode) != 0) ThrowLastIoError();
  }
  if ((flush == Flush::kAlways || (flush == Flush::kIfReplacing && replaces)) && ::fdatasync(fd_.get()) != 0) {
    ThrowLastIoError();
  }
  if (named_.name().empty()) LinkUnnamedFile(fd_.get(), named_);
  fd_.Close();
  if (::rename(named_.name().c_str(), target.c_str()) != 0) ThrowLastIoError();
  named_.Clear();
}

void CheckReplaceable(const std::string& target) {
  struct stat status {};
  if (::lstat(target.c_str(), &status) != 0) {
    if (errno == ENOENT) return;
    ThrowLastIoError();
  }
  if (S_ISDIR(status.st_mode)) throw IoError(EISDIR);
  if (S_ISREG(status.st_mode) && IsReadOnly(target, status)) throw IoError(EACCES);
}

bool EntryExists(const std::string& name) {
  struct stat status {};
  return ::lstat(name.c_str(), &status) == 0;
}

namespace {

FileDescriptor OpenCurrentDirectory() {
  FileDescriptor fd(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.is_open()) ThrowLastIoError();
  return fd;
}

}  // namespace

unsigned UsableProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

size_t OpenFileLimit() {
  rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return size_t{1} << 20;
  return static_cast<size_t>(limit.rlim_cur);
}

void FlushFileSystem() {
  FileDescriptor directory = OpenCurrentDirectory();
  if (::syncfs(directory.get()) != 0) ThrowLastIoError();
  directory.Close();
}

void FlushDirectory() {
  FileDescriptor directory = OpenCurrentDirectory();
  // EINVAL: a file system that has nothing to flush for a directory.
  if (::fsync(directory.get()) != 0 && errno != EINVAL) ThrowLastIoError();
  directory.Close();
}

}  // namespace morvane
