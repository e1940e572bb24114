// SPDX-License-Identifier: MIT
// Input files on Windows, opened only when they are files on a disk.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <utility>

#include "failure.h"
#include "folder.h"
#include "support.h"
#include "system_errors.h"

namespace morvane {

// Opens an entry for reading while denying others write access, accepts it only if it is on a
// disk, and notes its size once. Reads then go forward from the start through the one handle,
// which either Close or the destructor gives back.
InputFile InputFile::Open(const Folder& folder, const std::string& disk_name) {
  const HANDLE file =
      OpenInFolder(folder, WideFromUtf8(disk_name),
                   {.access = GENERIC_READ, .share = FILE_SHARE_READ, .flags = FILE_FLAG_SEQUENTIAL_SCAN});
  if (file == INVALID_HANDLE_VALUE) ThrowLastIoError();  // a directory gives "File access denied"
  // Owns the handle before the checks below, so a throw from them closes it.
  InputFile input(reinterpret_cast<std::intptr_t>(file));
  if (::GetFileType(file) != FILE_TYPE_DISK) throw IoError(ERROR_ACCESS_DENIED);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file, &size)) ThrowLastIoError();
  input.size_ = static_cast<uint64_t>(size.QuadPart);
  return input;
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))), size_(other.size_) {}

// It was opened sharing no write access: no writer has it open meanwhile.
InputFile::Hold InputFile::HoldAgainstWriters() { return Hold::kHeld; }
bool InputFile::ChangedSinceOpened() const { return false; }

InputFile::~InputFile() {
  if (AsHandle(handle_) != INVALID_HANDLE_VALUE) ::CloseHandle(AsHandle(handle_));  // only on paths that already fail
}

size_t InputFile::Read(char* buffer, size_t capacity) {
  DWORD got = 0;
  // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB; callers must expect fewer
  // bytes than `capacity`, and 0 at the end of the file.
  const DWORD wanted = static_cast<DWORD>(std::min<size_t>(capacity, 1u << 30));
  if (!::ReadFile(AsHandle(handle_), buffer, wanted, &got, nullptr)) ThrowLastIoError();
  return got;
}

void InputFile::Close() {
  // The handle is given up before closing, so a failure thrown here does not make the destructor
  // close it again.
  const HANDLE file = AsHandle(std::exchange(handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)));
  if (!::CloseHandle(file)) ThrowLastIoError();
}

}  // namespace morvane
