#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "byte_sink.h"

namespace morvane {

// An open file descriptor, closed when it goes out of scope. Close() is the
// checked way to close it.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  int Release();
  void Close();  // throws IoError when closing fails

 private:
  int fd_ = -1;
};

// Opens a regular file for reading; anything else (directory, FIFO, device,
// socket) is refused with "File access denied" rather than read or waited on.
FileDescriptor OpenRegularFileForReading(const std::string& name);

// Reads up to `capacity` bytes; 0 at the end of the file. Throws IoError.
size_t ReadSome(int fd, char* buffer, size_t capacity);

// Writes all bytes or throws IoError.
void WriteAll(int fd, std::string_view bytes);

// Writes to a file from a thread of its own, one piece at a time, so that
// the kernel's copying of one buffer overlaps the filling of the next. It
// also starts the write-back of what it wrote, so that little is left for
// the end of the file. A failure is raised, with its system code, by the
// next Write or by Finish.
class BackgroundWriter {
 public:
  explicit BackgroundWriter(int fd);
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;
  // Waits for the write under way and ends the thread; a failure is dropped
  // here, where the file is being given up anyway.
  ~BackgroundWriter();

  // Waits for the previous piece, then hands over this one; the bytes must
  // stay untouched until the next Write or Finish returns.
  void Write(std::string_view bytes);
  // Waits until everything handed over is written.
  void Finish();

 private:
  void Run();
  void WaitForIdle(std::unique_lock<std::mutex>& lock);

  const int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string_view pending_;
  bool has_pending_ = false;
  bool stopping_ = false;
  int error_code_ = 0;
  off_t written_ = 0;
  std::thread thread_;  // last: it starts once the rest is in place
};

// Replaces the file `target` in the current directory by what is written to
// it, all or nothing: the bytes go to a hidden temporary file beside it,
// renamed over the target by Commit(). Until then the target stays exactly as
// it was; if the object is destroyed uncommitted the temporary file is removed.
// An existing target without any write permission bit is read-only and is
// never replaced, whoever runs the program.
class ReplacingFile : public ByteSink {
 public:
  explicit ReplacingFile(std::string target);
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile() override;

  void Write(std::string_view bytes) override;
  void Commit();
  // Gives the file up: waits for any write under way to end. The temporary
  // file goes with the object.
  void Abandon();

 private:
  void Open();

  std::string target_;
  std::string temporary_;
  FileDescriptor fd_;
  std::unique_ptr<BackgroundWriter> writer_;
};

// Seam for fault tests: the function every file write goes through.
using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);
void SetWriteFunctionForTesting(WriteFunction write_function);  // nullptr: the system's

}  // namespace morvane
