#pragma once

#include <sys/stat.h>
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

// An open regular file and its size when it was opened.
struct InputFile {
  FileDescriptor fd;
  off_t size = 0;
};

// Opens a regular file for reading; anything else (directory, FIFO, device,
// socket) is refused with "File access denied" rather than read or waited on.
InputFile OpenRegularFileForReading(const std::string& name);

// Reads up to `capacity` bytes; 0 at the end of the file. Throws IoError.
size_t ReadSome(int fd, char* buffer, size_t capacity);

// Writes all bytes or throws IoError.
void WriteAll(int fd, std::string_view bytes);

// Writes to a file from a thread of its own, one piece at a time, so that
// the kernel's copying of one buffer overlaps the filling of the next. It
// also starts the write-back of what it wrote, so that little is left for
// the flush at the end of the file. A failure is raised, with its system
// code, by the next Write or by Finish.
class BackgroundWriter {
 public:
  BackgroundWriter(int fd, off_t written_before);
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
  off_t written_;
  std::thread thread_;  // last: it starts once the rest is in place
};

// A hidden name in the current directory that stands for a file for the
// moment; if the process is interrupted by SIGINT, SIGTERM, SIGHUP or SIGQUIT
// meanwhile, the file of that name is removed on the way out.
class TemporaryName {
 public:
  TemporaryName() = default;
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  ~TemporaryName() { Clear(); }

  void Set(std::string name);
  void Clear();  // the name no longer stands for a file
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int slot_ = -1;
};

// How an output's data is brought to disk before it takes its name.
enum class Flush {
  kAlways,       // flushed on its own, whether it replaces a file or not
  kIfReplacing,  // flushed on its own where it replaces a file: an existing
                 // output is only ever replaced by data that is on disk
  kAlreadyDone,  // the caller flushed the whole file system (FlushFileSystem)
};

// A new output file in the current directory that takes the place of its
// target only once it is complete, all or nothing. Until then it has no name
// where the file system allows (an unnamed file, which the system discards by
// itself however the process ends), else a hidden temporary name that is
// removed if the process is interrupted. Destroyed without PlaceAs, it is
// discarded and the target stays exactly as it was.
class OutputFile : public ByteSink {
 public:
  // `checked_target`, when given, is checked to be replaceable (see
  // CheckReplaceable) before the first byte is written.
  explicit OutputFile(std::string checked_target = {});
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() override;

  void Write(std::string_view bytes) override;
  // Waits until every byte is written; the converter's buffers may go then.
  void Finish();
  // Gives the file up: waits for any write under way to end.
  void Abandon();
  // Puts the finished file in place as `target`: it takes the permission
  // bits and, where the process may, the owner of the regular file it
  // replaces. Throws IoError; the target then stays as it was.
  // `target_seen_missing`: the caller found no entry of that name; the file
  // then takes it in one step unless one has appeared since.
  void PlaceAs(const std::string& target, Flush flush, bool target_seen_missing = false);

 private:
  void Create();

  std::string checked_target_;
  FileDescriptor fd_;
  TemporaryName named_;  // empty while the file has no name
  off_t written_ = 0;
  std::unique_ptr<BackgroundWriter> writer_;
};

// Refuses, with the error code's IoError, a target that is a directory or a
// read-only regular file (no write permission bit, or not writable by this
// process): such a file is never replaced, whoever runs the program. A
// symbolic link is judged by itself, not by what it points to.
void CheckReplaceable(const std::string& target);

// Whether an entry of that name exists (a link counts, whatever it points to).
bool EntryExists(const std::string& name);

// Flushes every file of the current directory's file system to disk.
void FlushFileSystem();
// Flushes the current directory itself, so that its renames are on disk.
void FlushDirectory();

// The processors this process may run on (at least 1).
unsigned UsableProcessorCount();

// How many files this process may have open at once.
size_t OpenFileLimit();

// Seam for fault tests: the function every file write goes through.
using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);
void SetWriteFunctionForTesting(WriteFunction write_function);  // nullptr: the system's

// Seam for tests: use the named temporary files that serve where the file
// system has no unnamed ones.
void ForceNamedTemporaryFilesForTesting(bool forced);

}  // namespace morvane
