// SPDX-License-Identifier: MIT
// The process on Linux: its standard streams, arguments, threads,
// processors, descriptors, and its end.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "failure.h"
#include "system_errors.h"
#include "process.h"
#include "support.h"

namespace morvane {

void WriteToStandardStream(bool error_stream, std::string_view text) {
  WriteAll(error_stream ? STDERR_FILENO : STDOUT_FILENO, text);
}

void EndProcessNow(int status) { std::_Exit(status); }

ClosedStandardStreams EnsureStandardStreamsOpen() {
  ClosedStandardStreams closed;
  bool* const was_closed[] = {&closed.input, &closed.output, &closed.error};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    *was_closed[fd] = true;
    // The lowest free descriptor: this one, as those below it are open.
    const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened < 0) ThrowLastIoError();
    if (opened != fd) {
      const bool moved = ::dup2(opened, fd) == fd;
      ::close(opened);
      if (!moved) ThrowLastIoError();
    }
  }
  return closed;
}

void UseSmallThreadStacks() {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return;  // the default stays: nothing is lost
  ::pthread_attr_setstacksize(&attributes, kSmallThreadStackSize);
  ::pthread_setattr_default_np(&attributes);  // Linux only (glibc)
  ::pthread_attr_destroy(&attributes);
}

bool HasRoomForMemory(size_t bytes) {
  void* const room = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  ::munmap(room, bytes);
  return true;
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

void AllowMostOpenFiles() {
  rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  // Refused, the lower limit stays, and a folder past it fails as itself.
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

}  // namespace morvane
