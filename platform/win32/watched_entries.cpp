// SPDX-License-Identifier: MIT
#include "watched_entries.h"

#include <cwchar>
#include <memory>

#include "failure.h"
#include "folder_access.h"
#include "folder_watch.h"
#include "support.h"
#include "system_errors.h"
#include "watch_ended.h"

namespace morvane {

// Answers the watch's questions by opening entries and comparing or inspecting what the handles
// hold. Identity is the volume's serial number with the file's index, so a folder replaced by
// another of the same name is told apart; InPlace and ThrowIfGone both rest on that. A handle
// whose information cannot be read counts as a different file.
bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION a_information{};
  BY_HANDLE_FILE_INFORMATION b_information{};
  return ::GetFileInformationByHandle(a, &a_information) && ::GetFileInformationByHandle(b, &b_information) &&
         a_information.dwVolumeSerialNumber == b_information.dwVolumeSerialNumber &&
         a_information.nFileIndexHigh == b_information.nFileIndexHigh &&
         a_information.nFileIndexLow == b_information.nFileIndexLow;
}

bool InPlace(const SubfolderPlace& place) {
  const Folder& held = place.held;
  // A link is opened itself, not followed: one put under the name in the subfolder's place does
  // not pass for it, even if it leads there.
  const HANDLE entry = OpenInFolder(place.parent, WideFromUtf8(place.name),
                                    {.access = FILE_READ_ATTRIBUTES,
                                     .flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT});
  if (entry == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;  // not to be looked at: taken as there
  }
  const bool same = SameFile(entry, HandleOf(held));
  ::CloseHandle(entry);
  return same;
}

void ThrowIfGone(const Folder& folder) {
  const HANDLE at_path = ::CreateFileW(WideFromUtf8(FolderAccess::SystemPathOf(folder)).c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // Stays false when the path cannot be opened for whatever reason. InPlace differs: there, only a
  // missing entry counts as gone.
  bool here = false;
  if (at_path != INVALID_HANDLE_VALUE) {
    here = SameFile(at_path, HandleOf(folder));
    ::CloseHandle(at_path);
  }
  if (here) return;
  ThrowWatchEnded(folder.path(), FolderWasRemoved(folder) ? kWatchedFolderRemovedMessage : kWatchedFolderMovedMessage);
}

WriterState WriterStateOf(const Folder& folder, const std::string& disk_name) {
  const HANDLE file =
      OpenInFolder(folder, WideFromUtf8(disk_name), {.access = GENERIC_READ, .share = FILE_SHARE_READ});
  // A sharing violation alone means that a writer may still be at work. Other failures give done
  // without a version.
  if (file == INVALID_HANDLE_VALUE) return {::GetLastError() != ERROR_SHARING_VIOLATION, std::nullopt};
  const std::unique_ptr<void, BOOL (*)(HANDLE)> closer(file, ::CloseHandle);
  // Read while the handle is open, which keeps new writers out, so the version is that of a
  // finished file.
  return {true, VersionOf(StatusThrough(file))};
}

bool OnANetworkDrive(const Folder& folder) {
  const std::wstring path = WideFromUtf8(FolderAccess::SystemPathOf(folder));
  // \\server\share and \\?\UNC\server\share are settled here, while \\?\C:\a goes on to the drive
  // check.
  if (path.starts_with(L"\\\\?\\UNC\\") || (path.starts_with(L"\\\\") && !path.starts_with(L"\\\\?\\"))) return true;
  std::wstring volume(path.size() + 2, L'\0');
  if (!::GetVolumePathNameW(path.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) ThrowLastIoError();
  volume.resize(std::wcslen(volume.c_str()));
  // A drive's root as "X:\", without the long-path prefix, which Wine's
  // GetDriveTypeW does not take (it calls every such root a fixed drive).
  if (volume.starts_with(L"\\\\?\\") && volume.size() == 7 && volume[5] == L':') volume.erase(0, 4);
  return ::GetDriveTypeW(volume.c_str()) == DRIVE_REMOTE;
}

bool IsFolder(const Folder& folder, const std::string& disk_name) {
  const FoundEntry entry = FindEntry(folder, WideFromUtf8(disk_name));
  return entry.found && (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace morvane
