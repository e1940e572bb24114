#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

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

 private:
  void Open();

  std::string target_;
  std::string temporary_;
  FileDescriptor fd_;
};

// Seam for fault tests: the function every file write goes through.
using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);
void SetWriteFunctionForTesting(WriteFunction write_function);  // nullptr: the system's

}  // namespace morvane
