// SPDX-License-Identifier: MIT
#include "support.h"

#include <fcntl.h>

#include <cerrno>

#include "fault_seams.h"

namespace morvane {

void WriteAll(int fd, std::string_view bytes) {
  g_write_fault.FailIfInjected(bytes);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      // Interrupted before any byte was written, so the same bytes are tried again.
      if (errno == EINTR) continue;
      ThrowLastIoError();
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

bool HasProcFileSystem() {
  static const bool has_proc = ::access("/proc/self/fd", X_OK) == 0;
  return has_proc;
}

std::string ProcPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

FileDescriptor OpenForReading(const Folder& folder) {
  // Opening "." gives a new descriptor with its own read position; if that fails, the result is
  // not open and the caller must check.
  return FileDescriptor(::openat(DescriptorOf(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

std::string EntryPath(const Folder& folder, const std::string& name) {
  // With descriptor 7 and name "a" this gives "/proc/self/fd/7/a", valid only while the folder's
  // descriptor stays open.
  return (HasProcFileSystem() ? ProcPathOf(DescriptorOf(folder)) + "/" : FolderAccess::SystemPathOf(folder) + "/") + name;
}

}  // namespace morvane
