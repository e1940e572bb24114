// SPDX-License-Identifier: MIT
// Folders on Windows, held by an open handle that their entries are reached
// through.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "failure.h"
#include "fault_seams.h"
#include "folder.h"
#include "platform_testing.h"
#include "support.h"
#include "system_errors.h"

namespace morvane {

Folder Folder::Open(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (length == 0) ThrowLastIoError();
  std::wstring full(length, L'\0');
  const DWORD written = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
  if (written == 0 || written >= length) ThrowLastIoError();
  full.resize(written);
  // Named as the system names a current directory: no separator at the end
  // but a root's ("C:\\").
  while (full.size() > 3 && (full.ends_with(L'\\') || full.ends_with(L'/'))) full.pop_back();
  const std::wstring extended = ExtendedForm(full);
  // Held open as long as the Folder lives, and shared for every use: others
  // may still rename or remove it, but its entries are reached through this
  // handle. Entering it is all it needs; a folder that cannot be read fails
  // when it is listed.
  const HANDLE folder = ::CreateFileW(extended.c_str(), FILE_TRAVERSE | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) ThrowLastIoError();
  Folder opened(Utf8(full), Utf8(extended), reinterpret_cast<std::intptr_t>(folder));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(folder, &information)) ThrowLastIoError();
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) throw IoError(ERROR_DIRECTORY);
  return opened;
}

Folder Folder::OpenSubfolder(const Folder& parent, const std::string& name) {
  const std::string system_path = PathInFolder(parent.system_path_, name);
  // The reparse point itself, where the entry is one, never what it points
  // to: a junction or a link is refused, not followed.
  const HANDLE folder = ::CreateFileW(WideFromUtf8(system_path).c_str(), FILE_TRAVERSE | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) ThrowLastIoError();
  Folder opened(PathInFolder(parent.path_, name), system_path, reinterpret_cast<std::intptr_t>(folder));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(folder, &information)) ThrowLastIoError();
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) throw IoError(ERROR_CANT_RESOLVE_FILENAME);
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) throw IoError(ERROR_DIRECTORY);
  return opened;
}

std::optional<Folder> Folder::OpenSubfolderIfThere(const Folder& parent, const std::string& name) {
  const std::wstring system_path = WideFromUtf8(PathInFolder(parent.system_path_, name));
  if (::GetFileAttributesW(system_path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    throw IoError(static_cast<int>(error));
  }
  return OpenSubfolder(parent, name);
}

Folder Folder::MakeSubfolder(const Folder& parent, const std::string& name) {
  const std::wstring system_path = WideFromUtf8(PathInFolder(parent.system_path_, name));
  if (!::CreateDirectoryW(system_path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) ThrowLastIoError();
  return OpenSubfolder(parent, name);
}

Folder Folder::ToBeMade(std::string path) {
  return Folder(std::move(path), std::string(), reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE));
}

Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)),
      system_path_(std::move(other.system_path_)),
      handle_(std::exchange(other.handle_, reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE))) {}

Folder::~Folder() {
  if (AsHandle(handle_) != INVALID_HANDLE_VALUE) ::CloseHandle(AsHandle(handle_));
}

namespace {

// Calls visit(entry) for every entry of the folder but "." and "..".
template <class Visit>
void ForEachEntryOf(const Folder& folder, Visit&& visit) {
  ForEachListedEntry(folder, L"", [&](const ListedEntry& entry) {
    if (entry.long_name != L"." && entry.long_name != L"..") visit(entry);
    g_directory_read_fault.FailIfInjected();
    return true;
  });
}

}  // namespace

void ForEachDirectoryEntry(const Folder& folder, const std::function<void(std::string_view)>& visit) {
  ForEachEntryOf(folder, [&](const ListedEntry& entry) { visit(Utf8(entry.long_name)); });
}

void ForEachSubfolder(const Folder& folder, const std::function<void(std::string_view)>& visit) {
  ForEachEntryOf(folder, [&](const ListedEntry& entry) {
    const bool is_folder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                           (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (is_folder) visit(Utf8(entry.long_name));
  });
}

bool ListedNamesOnlyUpperCaseAToZ() { return false; }

std::string ListedNameOf(std::string_view disk_name) {
  std::string listed = Narrow(WideFromUtf8(disk_name), CP_ACP);
  // Only single-byte characters are letters to upper-case: under a
  // double-byte code page (932, 936, 949, 950) the second byte of a
  // character may lie in a-z, and changing it makes another character.
  for (size_t at = 0; at < listed.size(); ++at) {
    const auto byte = static_cast<unsigned char>(listed[at]);
    if (::IsDBCSLeadByteEx(CP_ACP, byte)) {
      ++at;
    } else if (byte >= 'a' && byte <= 'z') {
      listed[at] = static_cast<char>(byte - 'a' + 'A');
    }
  }
  return listed;
}

// Upper case over all of Unicode, as the file system compares names.
std::wstring UpperCaseAsTheFileSystem(const std::wstring& name) {
  if (name.empty()) return name;
  std::wstring upper(name.size(), L'\0');
  const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), static_cast<int>(name.size()),
                                     upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (length <= 0) return name;
  upper.resize(static_cast<size_t>(length));
  return upper;
}

FoundEntry FindEntry(const Folder& folder, const std::wstring& name) {
  FoundEntry result;
  // A listing takes these as wildcards; no file's name holds one.
  if (name.empty() || name.find_first_of(L"*?<>\"") != std::wstring::npos) return result;
  const DWORD outcome = ForEachListedEntry(folder, name, [&](const ListedEntry& entry) {
    result.found = true;
    result.long_name = entry.long_name;
    result.short_name = entry.short_name;
    result.attributes = entry.attributes;
    return false;
  });
  result.unseen = outcome == ERROR_NO_MORE_FILES;
  return result;
}

std::string CaseBlindName(std::string_view disk_name) {
  return Utf8(UpperCaseAsTheFileSystem(WideFromUtf8(disk_name)));
}

std::string EntryIdentity(std::string_view disk_name) { return CaseBlindName(disk_name); }

PathKind KindOfPath(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(WideFromUtf8(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder : PathKind::kOther;
}

// Both slashes separate, and a drive's colon ends its part ("C:x.aqi").
std::string FolderPartOf(const std::string& path) {
  const size_t separator = path.find_last_of("\\/:");
  return separator == std::string::npos ? std::string(".") : path.substr(0, separator + 1);
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
  return folder.ends_with('\\') || folder.ends_with('/') || folder.ends_with(':') ? folder + name : folder + "\\" + name;
}

std::string FolderAbove(const std::string& resolved_path) {
  const size_t separator = resolved_path.find_last_of("\\/");
  // A root ends with its separator.
  if (separator == std::string::npos || separator + 1 == resolved_path.size()) return {};
  std::string above = resolved_path.substr(0, separator);
  if (above.ends_with(':')) above += '\\';  // a drive's root keeps its separator
  return above;
}

bool MayBeAnotherEntrysShortName(std::string_view disk_name) { return disk_name.find('~') != std::string_view::npos; }

EntryStatus StatusThrough(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(file, &information)) ThrowLastIoError();
  const FILETIME written = information.ftLastWriteTime;
  const int64_t ticks = static_cast<int64_t>((uint64_t{written.dwHighDateTime} << 32) | written.dwLowDateTime);
  constexpr int64_t kTicksPerSecond = 10'000'000;
  EntryStatus status;
  status.modified = ModificationTime{ticks / kTicksPerSecond, ticks % kTicksPerSecond};
  status.regular = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && ::GetFileType(file) == FILE_TYPE_DISK;
  status.device = information.dwVolumeSerialNumber;
  status.file = (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  status.size = (uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  return status;
}


std::optional<EntryStatus> StatusOf(const Folder& folder, const std::string& disk_name) {
  // Through a handle, so that a link gives the status of what it points to.
  const HANDLE file = OpenInFolder(folder, WideFromUtf8(disk_name),
                                   {.access = FILE_READ_ATTRIBUTES, .flags = FILE_FLAG_BACKUP_SEMANTICS});
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    throw IoError(static_cast<int>(error));
  }
  const std::unique_ptr<void, BOOL (*)(HANDLE)> closer(file, ::CloseHandle);
  return StatusThrough(file);
}

EntryStatus StatusOfFolder(const Folder& folder) { return StatusThrough(HandleOf(folder)); }

bool FolderWasRemoved(const Folder& folder) {
  FILE_STANDARD_INFO information{};
  if (!::GetFileInformationByHandleEx(HandleOf(folder), FileStandardInfo, &information, sizeof information)) {
    ThrowLastIoError();
  }
  if (information.DeletePending != FALSE || information.NumberOfLinks == 0) return true;
  // Wine gives every folder one link, whatever became of it: there a folder
  // whose path names nothing any more is taken for removed.
  if (::GetFileAttributesW(WideFromUtf8(FolderAccess::SystemPathOf(folder)).c_str()) != INVALID_FILE_ATTRIBUTES) {
    return false;
  }
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Exactly that name: the file system ignores case and knows short names,
// but the run must know the name an output actually has, to report it and
// to keep it.
EntryLookup LookUpEntry(const Folder& folder, const std::string& disk_name) {
  const std::wstring name = WideFromUtf8(disk_name);
  const FoundEntry entry = FindEntry(folder, name);
  return {entry.found && entry.long_name == name, std::nullopt};
}

void FoldCaseInLookupsForTesting(bool) {}  // Windows' lookups fold case themselves

}  // namespace morvane
