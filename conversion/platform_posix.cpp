// SPDX-License-Identifier: MIT
// The platform layer on Linux and other POSIX systems.

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "background_writer.h"
#include "failure.h"
#include "file_list.h"
#include "platform.h"
#include "platform_testing.h"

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

std::function<int(std::string_view)> g_write_fault;
std::function<int()> g_directory_read_fault;
std::atomic<bool> g_force_named_temporaries{false};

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
  if (g_write_fault) {
    if (const int error = g_write_fault(bytes); error != 0) throw IoError(error);
  }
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

// A hidden name that stands for a file for the moment; if the process is
// interrupted by SIGINT, SIGTERM, SIGHUP or SIGQUIT meanwhile, the file of
// that name is removed on the way out.
class TemporaryName {
 public:
  TemporaryName() = default;
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  ~TemporaryName() { Clear(); }

  void Set(std::string name) {
    Clear();
    name_ = std::move(name);
    slot_ = g_temporary_names.Add(name_);
  }
  void Clear() {  // the name no longer stands for a file
    g_temporary_names.Remove(slot_);
    slot_ = -1;
    name_.clear();
  }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int slot_ = -1;
};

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

FileDescriptor OpenCurrentDirectory() {
  FileDescriptor fd(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.is_open()) ThrowLastIoError();
  return fd;
}

}  // namespace

std::string MessageForErrorCode(int error_code) {
  for (const ErrorMessage& entry : kErrorMessages) {
    if (entry.error_code == error_code) return entry.message;
  }
  return "I/O error " + std::to_string(error_code);
}

void ThrowLastIoError() { throw IoError(errno); }

void SetWriteFaultForTesting(std::function<int(std::string_view)> fault) { g_write_fault = std::move(fault); }
void SetDirectoryReadFaultForTesting(std::function<int()> fault) { g_directory_read_fault = std::move(fault); }
int DiskFullErrorCodeForTesting() { return ENOSPC; }
void ForceNamedTemporaryFilesForTesting(bool forced) { g_force_named_temporaries.store(forced); }

std::string GetCurrentDir() {
  std::string path(PATH_MAX, '\0');
  while (::getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) ThrowLastIoError();
    path.resize(path.size() * 2);
  }
  path.resize(std::char_traits<char>::length(path.c_str()));
  return path;
}

void ChangeDirectory(const std::string& directory) {
  if (::chdir(directory.c_str()) != 0) ThrowLastIoError();
}

bool ForEachDirectoryEntry(const std::string& directory, const std::function<void(std::string_view)>& visit) {
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) return false;
  for (;;) {
    errno = 0;
    if (g_directory_read_fault) errno = g_directory_read_fault();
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

bool EntryExists(const std::string& disk_name) {
  struct stat status {};
  return ::lstat(disk_name.c_str(), &status) == 0;
}

InputFile InputFile::Open(const std::string& disk_name) {
  // O_NONBLOCK: a FIFO is refused below instead of waited on for a writer.
  FileDescriptor fd(::open(disk_name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.is_open()) ThrowLastIoError();
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) ThrowLastIoError();
  if (!S_ISREG(status.st_mode)) throw IoError(EACCES);
  return InputFile(fd.Release(), static_cast<uint64_t>(status.st_size));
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
  FileDescriptor fd;
  TemporaryName named;  // empty while the file has no name

  ~State() {
    fd = FileDescriptor();
    if (!named.name().empty()) ::unlink(named.name().c_str());  // never placed
  }
};

void OutputFile::StateDeleter::operator()(State* state) const { delete state; }

std::unique_ptr<OutputFile::State, OutputFile::StateDeleter> CreateOutputState() {
  std::unique_ptr<OutputFile::State, OutputFile::StateDeleter> state(new OutputFile::State);
  PrepareProcessForOutputs();
  if (CanNameUnnamedFiles()) {
    state->fd = FileDescriptor(::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode));
    if (state->fd.is_open()) return state;
    // Refused by this file system (or kernel): a named file serves instead.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) ThrowLastIoError();
  }
  state->fd = CreateNamedFile(state->named);
  return state;
}

void WriteOutputPiece(OutputFile::State& state, std::string_view bytes) { WriteAll(state.fd.get(), bytes); }

std::function<void(std::string_view)> BackgroundOutputWrite(OutputFile::State& state, uint64_t written_before) {
  // Starts the write-back of each piece, so that little is left for the
  // flush at the end. Where the system cannot, the data is written back
  // later all the same.
  const int fd = state.fd.get();
  return [fd, offset = static_cast<off_t>(written_before)](std::string_view piece) mutable {
    WriteAll(fd, piece);
    ::sync_file_range(fd, offset, static_cast<off_t>(piece.size()), SYNC_FILE_RANGE_WRITE);
    offset += static_cast<off_t>(piece.size());
  };
}

void OutputFile::PlaceAs(const std::string& target, Flush flush, bool target_seen_missing) {
  Finish();
  State& state = *state_;
  if (target_seen_missing && state.named.name().empty()) {
    // A new output: the complete file takes its name in one step, which
    // fails if an entry of that name appeared meanwhile.
    if (flush == Flush::kAlways && ::fdatasync(state.fd.get()) != 0) ThrowLastIoError();
    if (LinkUnnamedFileAs(state.fd.get(), target)) {
      state.fd.Close();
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
    if (::fstat(state.fd.get(), &created) != 0) ThrowLastIoError();
    TakeOwnerOf(state.fd.get(), replaced, created);
    // After the owner: a change of owner clears bits the file should keep.
    if (::fchmod(state.fd.get(), replaced.st_mode & kPermissionBits) != 0) ThrowLastIoError();
  }
  if ((flush == Flush::kAlways || (flush == Flush::kIfReplacing && replaces)) && ::fdatasync(state.fd.get()) != 0) {
    ThrowLastIoError();
  }
  if (state.named.name().empty()) LinkUnnamedFile(state.fd.get(), state.named);
  state.fd.Close();
  if (::rename(state.named.name().c_str(), target.c_str()) != 0) ThrowLastIoError();
  state.named.Clear();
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

std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

void WriteOutput(Stream stream, std::string_view text) {
  FILE* file = stream == Stream::kOutput ? stdout : stderr;
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0) ThrowLastIoError();
}

ScratchFile::ScratchFile() : handle_(-1) {
  const char* const from_environment = std::getenv("TMPDIR");
  const std::string directory = from_environment != nullptr && *from_environment != '\0' ? from_environment : "/tmp";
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
