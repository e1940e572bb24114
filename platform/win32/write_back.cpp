// SPDX-License-Identifier: MIT
#include "write_back.h"

#include <windows.h>

#include <string>

#include "failure.h"
#include "support.h"
#include "system_errors.h"

namespace morvane {

namespace {

// Finds the program's state folder, dates the current boot and removes files, on top of the folder
// and support calls. Times are FILETIME ticks of 100 nanoseconds, split into whole seconds and the
// ticks left over. WriteBackSpanOf and TimeNow split them alike, so that their results can be
// compared.
constexpr int64_t kTicksPerSecond = 10'000'000;

int64_t TicksNow() {
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined. A
  // high half of 1 and a low half of 0 give 4294967296 ticks.
  return static_cast<int64_t>((uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
}

}  // namespace

// Without make, a missing variable, base folder or state folder gives none; with it, the first two
// throw and the last is created.
std::optional<Folder> OpenStateFolder(bool make) {
  const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (length == 0) {
    if (!make) return std::nullopt;
    throw IoError(ERROR_ENVVAR_NOT_FOUND);
  }
  std::wstring base(length, L'\0');
  // The measured length counts the terminator, the second result does not: for C:\L they are 5 and
  // 4, and the resize drops the extra character.
  base.resize(::GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(), length));
  const std::string base_path = Utf8(base);
  if (KindOfPath(base_path) != PathKind::kFolder) {
    if (!make) return std::nullopt;
    throw IoError(ERROR_PATH_NOT_FOUND);
  }
  // A folder this user may not enter holds nothing of theirs: their runs
  // could not write there either (see the header).
  const auto may_enter = [](const std::wstring& path) {
    const HANDLE folder = ::CreateFileW(path.c_str(), FILE_TRAVERSE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder != INVALID_HANDLE_VALUE) ::CloseHandle(folder);
    // Only a refusal of access says no. A missing folder passes, and is left to
    // OpenSubfolderIfThere to report as none.
    return folder != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_ACCESS_DENIED;
  };
  if (!make && !may_enter(base)) return std::nullopt;
  const Folder local = Folder::Open(base_path);
  if (!make && !may_enter(base + L"\\Morvane")) return std::nullopt;
  std::optional<Folder> state = Folder::OpenSubfolderIfThere(local, "Morvane");
  if (!state && make) state.emplace(Folder::MakeSubfolder(local, "Morvane"));
  return state;
}

WriteBackSpan WriteBackSpanOf(const Folder& folder) {
  // The boot is told by when it began, to ten seconds: a clock set since
  // may make one boot look like two, which only costs a conversion again.
  const int64_t started = TicksNow() - static_cast<int64_t>(::GetTickCount64()) * 10'000;
  // The two clocks advance in steps, so starts worked out at different moments differ slightly;
  // the division absorbs that. A start of 1234567890 ticks, or 123.456789 seconds, gives 12, while
  // span.started below keeps the full value as 123 seconds and 4567890 ticks.
  const int64_t started_to_ten_seconds = started / (10 * kTicksPerSecond);
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(HandleOf(folder), &information)) ThrowLastIoError();
  WriteBackSpan span;
  span.identity = std::to_string(started_to_ten_seconds) + " " + std::to_string(information.dwVolumeSerialNumber);
  span.started = ModificationTime{started / kTicksPerSecond, started % kTicksPerSecond};
  return span;
}

ModificationTime TimeNow() {
  const int64_t ticks = TicksNow();
  return {ticks / kTicksPerSecond, ticks % kTicksPerSecond};
}

std::string ResolvedPathOf(const Folder& folder) {
  const DWORD length = ::GetFinalPathNameByHandleW(HandleOf(folder), nullptr, 0, FILE_NAME_NORMALIZED);
  if (length == 0) ThrowLastIoError();
  std::wstring resolved(length, L'\0');
  const DWORD written = ::GetFinalPathNameByHandleW(HandleOf(folder), resolved.data(), length, FILE_NAME_NORMALIZED);
  if (written == 0 || written >= length) ThrowLastIoError();
  resolved.resize(written);
  return Utf8(resolved);
}

// Flushing a volume takes an administrator's rights: a run leaves that to
// the system.
bool FlushFileSystemOf(const Folder&) { return false; }

// Opened without FILE_FLAG_BACKUP_SEMANTICS, so a folder of that name is not removed but makes the
// open fail, and that is thrown.
void RemoveFileIfThere(const Folder& folder, const std::string& name) {
  const HANDLE file = OpenInFolder(folder, WideFromUtf8(name), {.access = DELETE});
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
    throw IoError(static_cast<int>(error));
  }
  try {
    // This only marks the file; it goes when the last handle to it closes, which may be another
    // process's.
    SetDeletedOnClose(file, true);
  } catch (...) {
    ::CloseHandle(file);
    throw;
  }
  ::CloseHandle(file);
}

}  // namespace morvane
