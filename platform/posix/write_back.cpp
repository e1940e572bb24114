// SPDX-License-Identifier: MIT
#include "write_back.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "failure.h"
#include "support.h"
#include "system_errors.h"

namespace morvane {

namespace {

// The base of the state folder and the folders to make below it.
struct StatePlace {
  std::string base;
  std::vector<std::string> below;
};
std::optional<StatePlace> StatePlaceOfUser() {
  // A relative $XDG_STATE_HOME is to be ignored, as the base directory
  // rules say.
  const char* const state_home = std::getenv("XDG_STATE_HOME");
  if (state_home != nullptr && state_home[0] == '/') return StatePlace{state_home, {"morvane"}};
  const char* const home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return std::nullopt;
  return StatePlace{home, {".local", "state", "morvane"}};
}

// Linux only: the boot's own number, new at every start.
std::string BootIdentity() {
  std::ifstream boot_id("/proc/sys/kernel/random/boot_id");
  std::string identity;
  std::getline(boot_id, identity);
  return identity;
}

}  // namespace

std::optional<Folder> OpenStateFolder(bool make) {
  const std::optional<StatePlace> place = StatePlaceOfUser();
  if (!place) {
    if (!make) return std::nullopt;
    throw IoError(ENOENT);
  }
  std::optional<Folder> folder;
  if (KindOfPath(place->base) == PathKind::kMissing) {
    if (!make) return std::nullopt;
    if (::mkdir(place->base.c_str(), 0700) != 0 && errno != EEXIST) ThrowLastIoError();
  }
  // A folder this user may not enter holds nothing of theirs: their runs
  // could not write there either (see the header).
  const auto may_enter = [](const std::string& path) { return ::access(path.c_str(), X_OK) == 0 || errno != EACCES; };
  if (!make && !may_enter(place->base)) return std::nullopt;
  folder.emplace(Folder::Open(place->base));
  for (const std::string& name : place->below) {
    if (!make && !may_enter(PathInFolder(folder->path(), name))) return std::nullopt;
    std::optional<Folder> below = Folder::OpenSubfolderIfThere(*folder, name);
    if (!below) {
      if (!make) return std::nullopt;
      below.emplace(Folder::MakeSubfolder(*folder, name));
      FlushDirectory(*folder);  // the new folder's name outlasts a power cut
    }
    folder.emplace(std::move(*below));
  }
  return folder;
}

WriteBackSpan WriteBackSpanOf(const Folder& folder) {
  WriteBackSpan span;
  // Linux only: the mount's own number, new at every mounting (statx).
  struct statx mounted {};
  std::string mount;
  if (::statx(DescriptorOf(folder), "", AT_EMPTY_PATH, STATX_MNT_ID, &mounted) == 0 &&
      (mounted.stx_mask & STATX_MNT_ID) != 0) {
    mount = std::to_string(mounted.stx_mnt_id);
  }
  span.identity = BootIdentity() + " " + mount;
  timespec now{};
  timespec since_boot{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  ::clock_gettime(CLOCK_BOOTTIME, &since_boot);
  span.started.seconds = now.tv_sec - since_boot.tv_sec;
  return span;
}

ModificationTime TimeNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return {now.tv_sec, now.tv_nsec};
}

std::string ResolvedPathOf(const Folder& folder) {
  // Linux only: the folder's path as it stands now; else the one it was
  // opened with, which is resolved already.
  if (!HasProcFileSystem()) return folder.path();
  std::string resolved(4096, '\0');
  const ssize_t length = ::readlink(ProcPathOf(DescriptorOf(folder)).c_str(), resolved.data(), resolved.size());
  if (length < 0) ThrowLastIoError();
  resolved.resize(static_cast<size_t>(length));
  return resolved;
}

bool FlushFileSystemOf(const Folder& folder) {
  // Linux only: syncfs.
  FileDescriptor readable = OpenForReading(folder);
  if (!readable.is_open() || ::syncfs(readable.get()) != 0) ThrowLastIoError();
  readable.Close();
  return true;
}

void RemoveFileIfThere(const Folder& folder, const std::string& name) {
  if (::unlinkat(DescriptorOf(folder), name.c_str(), 0) != 0 && errno != ENOENT) ThrowLastIoError();
}

}  // namespace morvane
