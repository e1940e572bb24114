// SPDX-License-Identifier: MIT
#pragma once

// What the platform layer's Linux files share: descriptors, whole writes,
// the paths /proc gives, and a folder's descriptor.
//
// The layer is mostly POSIX; the calls only Linux
// (with glibc) has are marked "Linux only" where they are used, each with
// what serves where it fails: O_TMPFILE (a named hidden file), /proc/self/fd
// (the name opened again, or the folder's path), O_PATH, sync_file_range
// (nothing: the flush does the work), the extended-attribute calls (the
// attributes are left off, as a file system without them does),
// pthread_setattr_default_np and sched_getaffinity (the defaults stay).

#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

#include "failure.h"
#include "folder.h"
#include "folder_access.h"
#include "system_errors.h"

namespace morvane {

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

// Writes all of `bytes` to `fd`; throws IoError.
void WriteAll(int fd, std::string_view bytes);

// Whether this system has Linux's /proc, checked once for the process.
bool HasProcFileSystem();
// The path that reaches what a descriptor stands for (Linux's /proc).
std::string ProcPathOf(int fd);

inline int DescriptorOf(const Folder& folder) { return static_cast<int>(FolderAccess::HandleOf(folder)); }
// The folder opened for reading its entries or flushing it (its own
// descriptor only finds entries).
FileDescriptor OpenForReading(const Folder& folder);
// A path to an entry of the folder, for the calls that take no descriptor
// (the extended attributes): through /proc where there is one, so that it
// reaches that folder whatever its path stands for by now.
std::string EntryPath(const Folder& folder, const std::string& name);

}  // namespace morvane
