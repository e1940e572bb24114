// SPDX-License-Identifier: MIT
// Input files on Linux, opened only when they are regular files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "failure.h"
#include "system_errors.h"
#include "folder.h"
#include "support.h"

namespace morvane {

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
  const bool has_proc = HasProcFileSystem();
  // Without /proc, the name again; O_NONBLOCK keeps a FIFO put there
  // meanwhile from blocking, and it is refused below.
  FileDescriptor fd(has_proc ? ::open(reopened.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)
                             : ::openat(DescriptorOf(folder), disk_name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.is_open()) ThrowLastIoError();
  // Through /proc it is the file found; by name again it may be another.
  if (!has_proc) {
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) ThrowLastIoError();
    if (!S_ISREG(opened.st_mode) || opened.st_ino != status.st_ino || opened.st_dev != status.st_dev) {
      throw IoError(EACCES);
    }
    status = opened;
  }
  InputFile input(fd.Release());
  input.size_ = static_cast<uint64_t>(status.st_size);
  input.changed_ = {status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
  return input;
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(other.size_), changed_(other.changed_) {}

InputFile::Hold InputFile::HoldAgainstWriters() {
  if (::fcntl(static_cast<int>(handle_), F_SETLEASE, F_RDLCK) == 0) return Hold::kHeld;  // given up at the close
  if (errno == EAGAIN) return Hold::kHasWriter;
  return Hold::kNotHeld;  // EACCES (another user's, without CAP_LEASE), EINVAL (no leases there)
}

bool InputFile::ChangedSinceOpened() const {
  // Every write and truncation moves the inode's change time.
  struct stat now {};
  if (::fstat(static_cast<int>(handle_), &now) != 0) ThrowLastIoError();
  return static_cast<uint64_t>(now.st_size) != size_ || ModificationTime{now.st_ctim.tv_sec, now.st_ctim.tv_nsec} != changed_;
}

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

}  // namespace morvane
