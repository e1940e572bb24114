// SPDX-License-Identifier: MIT
#pragma once

// A directory's reads of changes (ReadDirectoryChangesW), one under way at
// a time, ending on a completion port: the Windows watch's source of
// changes.

#include <windows.h>

#include <cstddef>
#include <vector>

#include "failure.h"
#include "system_errors.h"

namespace morvane {

// A directory's handle and its read of changes under way.
class ChangeReader {
 public:
  // What is read: the FILE_NOTIFY_CHANGE_* flags, and how many bytes of
  // changes one read holds before they are lost.
  struct Changes {
    DWORD what;
    size_t buffer_size;
  };
  // Each read's end is also queued on `port` under `key`.
  struct Completion {
    HANDLE port;
    ULONG_PTR key;
  };
  ChangeReader(HANDLE directory, Changes changes, Completion completion)
      : directory_(directory), what_(changes.what), buffer_(changes.buffer_size / sizeof(DWORD)) {
    overlapped_.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (overlapped_.hEvent == nullptr || ::CreateIoCompletionPort(directory_, completion.port, completion.key, 0) == nullptr) {
      const DWORD error = ::GetLastError();
      ::CloseHandle(directory_);
      if (overlapped_.hEvent != nullptr) ::CloseHandle(overlapped_.hEvent);
      throw IoError(static_cast<int>(error));
    }
  }
  ChangeReader(const ChangeReader&) = delete;
  ChangeReader& operator=(const ChangeReader&) = delete;
  ~ChangeReader() {
    if (reading_) {
      ::CancelIoEx(directory_, &overlapped_);
      DWORD ignored = 0;
      ::GetOverlappedResult(directory_, &overlapped_, &ignored, TRUE);
    }
    ::CloseHandle(directory_);
    ::CloseHandle(overlapped_.hEvent);
  }

  HANDLE event() const { return overlapped_.hEvent; }
  const char* changes() const { return reinterpret_cast<const char*>(buffer_.data()); }

  void StartReading() {
    const auto size = static_cast<DWORD>(buffer_.size() * sizeof(DWORD));
    if (!::ReadDirectoryChangesW(directory_, buffer_.data(), size, FALSE, what_, nullptr, &overlapped_, nullptr)) {
      ThrowLastIoError();
    }
    reading_ = true;
  }
  // Whether a read has ended; `got`: the bytes of changes it gave, and
  // `error` its failure (ERROR_SUCCESS if none). The next read is the
  // caller's to start.
  bool Ended(DWORD& got, DWORD& error) {
    if (::WaitForSingleObject(overlapped_.hEvent, 0) != WAIT_OBJECT_0) return false;
    got = 0;
    error = ::GetOverlappedResult(directory_, &overlapped_, &got, FALSE) ? ERROR_SUCCESS : ::GetLastError();
    ::ResetEvent(overlapped_.hEvent);
    reading_ = false;
    return true;
  }

 private:
  HANDLE directory_;
  DWORD what_;
  std::vector<DWORD> buffer_;  // DWORD-aligned, as the changes must be
  OVERLAPPED overlapped_{};
  bool reading_ = false;
};

}  // namespace morvane
