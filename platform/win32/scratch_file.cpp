// SPDX-License-Identifier: MIT
// Scratch files on Windows: unshared files deleted when they close.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>

#include "failure.h"
#include "fault_seams.h"
#include "scratch_file.h"
#include "support.h"
#include "system_errors.h"

namespace morvane {

namespace {
// Creates the file in the constructor, under a name the system picks in the temporary folder, then
// reads and writes it at explicit offsets, so that no call depends on where an earlier one
// stopped. A failed create, read or write throws an IoError with the system's code.
// ScratchDirectory only names the folder and turns such a failure into text.
std::wstring TemporaryFolder() {
  wchar_t directory[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, directory);
  if (length == 0 || length > MAX_PATH) ThrowLastIoError();
  return std::wstring(directory, length);
}
}  // namespace

std::string ScratchDirectory() {
  try {
    return Utf8(TemporaryFolder());
  } catch (const IoError& failure) {
    return "(" + std::string(failure.what()) + ")";  // no folder to name
  }
}

ScratchFile::ScratchFile()
    : handle_(reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)), reader_(handle_) {
  const std::wstring directory = TemporaryFolder();
  wchar_t name[MAX_PATH];
  // The zero makes this call create the file to claim its name. That is why the open below finds
  // one to overwrite, and why a failed open has to delete it.
  if (::GetTempFileNameW(directory.c_str(), L"mvm", 0, name) == 0) ThrowLastIoError();
  // Not shared, and deleted by the system when the handle closes.
  const HANDLE file = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Taken before DeleteFileW, which may set an error of its own.
    const DWORD error = ::GetLastError();
    ::DeleteFileW(name);
    throw IoError(static_cast<int>(error));
  }
  handle_ = reader_ = reinterpret_cast<std::intptr_t>(file);
}

// Closes handle_ alone, since reader_ holds the same handle. A constructor that throws never gets
// here.
ScratchFile::~ScratchFile() { ::CloseHandle(AsHandle(handle_)); }

namespace {
// Splits the offset in two halves: 5 GiB (0x140000000) gives Offset 0x40000000 and OffsetHigh 1.
OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}
constexpr size_t kLargestPiece = size_t{1} << 30;
}  // namespace

void ScratchFile::Write(uint64_t offset, std::string_view bytes) {
  g_scratch_write_fault.FailIfInjected();
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min(bytes.size(), kLargestPiece));
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    if (!::WriteFile(AsHandle(handle_), bytes.data(), piece, &written, &at)) ThrowLastIoError();
    bytes.remove_prefix(written);
    offset += written;
  }
}

void ScratchFile::Read(uint64_t offset, char* buffer, size_t length) const {
  g_scratch_read_fault.FailIfInjected();
  while (length > 0) {
    const DWORD piece = static_cast<DWORD>(std::min(length, kLargestPiece));
    OVERLAPPED at = At(offset);
    DWORD got = 0;
    if (!::ReadFile(AsHandle(reader_), buffer, piece, &got, &at)) ThrowLastIoError();
    // A read that succeeds without a byte would leave length as it is and repeat forever.
    if (got == 0) throw IoError(ERROR_HANDLE_EOF);
    buffer += got;
    length -= got;
    offset += got;
  }
}

}  // namespace morvane
