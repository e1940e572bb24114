// SPDX-License-Identifier: MIT
// Folders on Linux: an open descriptor that every lookup, creation and
// rename is made relative to.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "ascii_case.h"
#include "failure.h"
#include "system_errors.h"
#include "fault_seams.h"
#include "folder.h"
#include "platform_testing.h"
#include "support.h"

namespace morvane {

namespace {
std::atomic<bool> g_fold_case_in_lookups{false};

}  // namespace

void FoldCaseInLookupsForTesting(bool folded) { g_fold_case_in_lookups.store(folded); }

Folder Folder::Open(const std::string& path) {
  // O_PATH needs no right to read the folder, only to enter it, as a change
  // of directory would; a folder that cannot be read fails when it is
  // listed.
  FileDescriptor fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.is_open()) ThrowLastIoError();
  if (::faccessat(fd.get(), ".", X_OK, 0) != 0) ThrowLastIoError();
  // Named by its full path without links, as the system names a current
  // directory.
  const std::unique_ptr<char, void (*)(void*)> full(::realpath(path.c_str(), nullptr), std::free);
  std::string named = full ? std::string(full.get()) : path;
  std::string system_path = named;
  return Folder(std::move(named), std::move(system_path), fd.Release());
}

Folder Folder::OpenSubfolder(const Folder& parent, const std::string& name) {
  // With O_PATH, O_NOFOLLOW opens a link itself, which O_DIRECTORY then
  // refuses (ENOTDIR): a link is never followed, whatever it points to.
  FileDescriptor fd(::openat(DescriptorOf(parent), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.is_open()) ThrowLastIoError();
  if (::faccessat(fd.get(), ".", X_OK, 0) != 0) ThrowLastIoError();
  return Folder(PathInFolder(parent.path_, name), PathInFolder(parent.system_path_, name), fd.Release());
}

std::optional<Folder> Folder::OpenSubfolderIfThere(const Folder& parent, const std::string& name) {
  struct stat status {};
  if (::fstatat(DescriptorOf(parent), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    ThrowLastIoError();
  }
  return OpenSubfolder(parent, name);
}

Folder Folder::MakeSubfolder(const Folder& parent, const std::string& name) {
  if (::mkdirat(DescriptorOf(parent), name.c_str(), 0777) != 0 && errno != EEXIST) ThrowLastIoError();
  return OpenSubfolder(parent, name);
}

Folder Folder::ToBeMade(std::string path) { return Folder(std::move(path), std::string(), -1); }

Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)), system_path_(std::move(other.system_path_)), handle_(std::exchange(other.handle_, -1)) {}

Folder::~Folder() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

namespace {

// Calls visit(entry) for every entry of the folder but "." and "..".
template <class Visit>
void ForEachEntryOf(const Folder& folder, Visit&& visit) {
  FileDescriptor fd = OpenForReading(folder);
  if (!fd.is_open()) ThrowLastIoError();
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd.get()), ::closedir);
  if (!dir) ThrowLastIoError();
  fd.Release();  // the listing owns it now
  for (;;) {
    g_directory_read_fault.FailIfInjected();
    errno = 0;  // readdir leaves it so at the end
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      // The end and a failure look alike but for errno: a listing cut
      // short must never pass for a whole one.
      if (errno != 0) ThrowLastIoError();
      return;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    visit(*entry);
  }
}

}  // namespace

void ForEachDirectoryEntry(const Folder& folder, const std::function<void(std::string_view)>& visit) {
  ForEachEntryOf(folder, [&](const dirent& entry) { visit(std::string_view(entry.d_name)); });
}

void ForEachSubfolder(const Folder& folder, const std::function<void(std::string_view)>& visit) {
  ForEachEntryOf(folder, [&](const dirent& entry) {
    bool is_folder = entry.d_type == DT_DIR;
    if (entry.d_type == DT_UNKNOWN) {  // some file systems do not say: the entry itself is asked
      struct stat status {};
      if (::fstatat(DescriptorOf(folder), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;  // gone since the listing
        ThrowLastIoError();
      }
      is_folder = S_ISDIR(status.st_mode);
    }
    if (is_folder) visit(std::string_view(entry.d_name));
  });
}

std::string ListedNameOf(std::string_view disk_name) { return UpperCase(disk_name); }

bool ListedNamesOnlyUpperCaseAToZ() { return true; }

namespace {

// The name a lookup of `name` reaches: itself, unless a test has the
// lookups fold case, where it is the entry equal to it under the fold.
std::string LookedUp(const Folder& folder, const std::string& name) {
  if (!g_fold_case_in_lookups.load()) return name;
  std::string exact;
  std::string folded;
  ForEachDirectoryEntry(folder, [&](std::string_view entry) {
    if (entry == name) {
      exact = entry;
    } else if (folded.empty() && EqualIgnoringCase(entry, name)) {
      folded = entry;
    }
  });
  return !exact.empty() ? exact : !folded.empty() ? folded : name;
}

}  // namespace

PathKind KindOfPath(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return PathKind::kMissing;
  return S_ISDIR(status.st_mode) ? PathKind::kFolder : PathKind::kOther;
}

std::string FolderPartOf(const std::string& path) {
  const size_t separator = path.rfind('/');
  return separator == std::string::npos ? std::string(".") : path.substr(0, separator + 1);
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::string FolderAbove(const std::string& resolved_path) {
  const size_t separator = resolved_path.rfind('/');
  if (separator == std::string::npos || resolved_path.size() <= 1) return {};
  return separator == 0 ? std::string("/") : resolved_path.substr(0, separator);
}

bool MayBeAnotherEntrysShortName(std::string_view) { return false; }  // no 8.3 names here

namespace {

EntryStatus StatusFrom(const struct stat& status) {
  return {ModificationTime{status.st_mtim.tv_sec, status.st_mtim.tv_nsec}, S_ISREG(status.st_mode),
          static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
          static_cast<uint64_t>(status.st_size)};
}

}  // namespace

std::optional<EntryStatus> StatusOf(const Folder& folder, const std::string& disk_name) {
  struct stat status {};
  if (::fstatat(DescriptorOf(folder), LookedUp(folder, disk_name).c_str(), &status, 0) != 0) {
    if (errno == ENOENT) return std::nullopt;
    ThrowLastIoError();
  }
  return StatusFrom(status);
}

EntryStatus StatusOfFolder(const Folder& folder) {
  struct stat status {};
  if (::fstat(DescriptorOf(folder), &status) != 0) ThrowLastIoError();
  return StatusFrom(status);
}

bool FolderWasRemoved(const Folder& folder) {
  struct stat status {};
  if (::fstat(DescriptorOf(folder), &status) != 0) ThrowLastIoError();
  return status.st_nlink == 0;
}

EntryLookup LookUpEntry(const Folder& folder, const std::string& disk_name) {
  struct stat status {};
  EntryLookup lookup;
  lookup.exists = ::fstatat(DescriptorOf(folder), LookedUp(folder, disk_name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  if (lookup.exists && !S_ISLNK(status.st_mode)) lookup.status = StatusFrom(status);
  return lookup;
}

std::string CaseBlindName(std::string_view disk_name) { return UpperCase(disk_name); }

// Names are bytes, and case matters.
std::string EntryIdentity(std::string_view disk_name) { return std::string(disk_name); }

}  // namespace morvane
