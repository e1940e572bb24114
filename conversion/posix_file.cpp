#include "posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "failure.h"

namespace morvane {

namespace {

WriteFunction g_write = ::write;

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

}  // namespace

void SetWriteFunctionForTesting(WriteFunction write_function) {
  g_write = write_function != nullptr ? write_function : ::write;
}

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

FileDescriptor OpenRegularFileForReading(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) ThrowLastIoError();
  if (!S_ISREG(status.st_mode)) throw IoError(EACCES);
  // O_NONBLOCK: should the entry turn into a FIFO after the check, opening it
  // must not wait for a writer.
  FileDescriptor fd(::open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.is_open()) ThrowLastIoError();
  if (::fstat(fd.get(), &status) != 0) ThrowLastIoError();
  if (!S_ISREG(status.st_mode)) throw IoError(EACCES);
  return fd;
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

BackgroundWriter::BackgroundWriter(int fd) : fd_(fd), thread_(&BackgroundWriter::Run, this) {}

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

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target)) {}

ReplacingFile::~ReplacingFile() {
  Abandon();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void ReplacingFile::Abandon() { writer_.reset(); }

void ReplacingFile::Open() {
  mode_t mode = kNewFileMode & ~CurrentUmask();
  struct stat status {};
  if (::stat(target_.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) throw IoError(EISDIR);
    if ((status.st_mode & kAnyWriteBit) == 0 || ::access(target_.c_str(), W_OK) != 0) {
      throw IoError(EACCES);
    }
    mode = status.st_mode & 07777;
  } else if (errno != ENOENT) {
    ThrowLastIoError();
  }
  // Hidden, and never taken for an input file by a listing.
  std::string name = ".morvane.XXXXXX";
  FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd.is_open()) ThrowLastIoError();
  temporary_ = std::move(name);
  if (::fchmod(fd.get(), mode) != 0) ThrowLastIoError();
  fd_ = std::move(fd);
  writer_ = std::make_unique<BackgroundWriter>(fd_.get());
}

void ReplacingFile::Write(std::string_view bytes) {
  if (!fd_.is_open()) Open();
  writer_->Write(bytes);
}

void ReplacingFile::Commit() {
  if (!fd_.is_open()) Open();
  writer_->Finish();
  writer_.reset();
  fd_.Close();
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) ThrowLastIoError();
  temporary_.clear();
}

}  // namespace morvane
