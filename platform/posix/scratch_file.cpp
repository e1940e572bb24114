// SPDX-License-Identifier: MIT
// Scratch files on Linux: unnamed files in the scratch folder.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "failure.h"
#include "system_errors.h"
#include "fault_seams.h"
#include "scratch_file.h"

namespace morvane {

std::string ScratchDirectory() {
  const char* const from_environment = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the named fallback in the constructor would become
  // a path in the root folder.
  return from_environment != nullptr && *from_environment != '\0' ? from_environment : "/tmp";
}

namespace {

// An unnamed file where the system has them; else a named one, removed at once.
int OpenScratch(const std::string& directory, int direct) {
  int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC | direct, 0600);
  if (fd < 0 && direct == 0) {
    std::string name = directory + "/morvane-memo-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  return fd;
}

}  // namespace

ScratchFile::ScratchFile() : handle_(-1), reader_(-1) {
  const std::string directory = ScratchDirectory();
  // Written past the cache (O_DIRECT), read through it by a second
  // descriptor of the same unnamed file; where either is refused (file
  // systems without direct writes, no /proc), one cached descriptor.
  int fd = OpenScratch(directory, O_DIRECT);
  if (fd >= 0) {
    const int reader = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    if (reader < 0) {
      ::close(fd);
      fd = -1;
    } else {
      reader_ = reader;
    }
  }
  if (fd < 0) fd = OpenScratch(directory, 0);
  if (fd < 0) ThrowLastIoError();
  handle_ = fd;
  if (reader_ < 0) reader_ = handle_;
}

ScratchFile::~ScratchFile() {
  if (reader_ != handle_) ::close(static_cast<int>(reader_));
  ::close(static_cast<int>(handle_));
}

void ScratchFile::Write(uint64_t offset, std::string_view bytes) {
  g_scratch_write_fault.FailIfInjected();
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
  g_scratch_read_fault.FailIfInjected();
  while (length > 0) {
    const ssize_t got = ::pread(static_cast<int>(reader_), buffer, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowLastIoError();
    if (got == 0) throw IoError(EIO);
    buffer += got;
    length -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
}

}  // namespace morvane
