// SPDX-License-Identifier: MIT
#include "watched_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "folder_watch.h"
#include "support.h"
#include "system_errors.h"
#include "watch_ended.h"

namespace morvane {

namespace {

// The file systems whose change events miss what other machines (or the
// server behind a FUSE mount) write: network and cluster file systems, and
// FUSE, whose mounts tell only the changes made through them. By their
// magic numbers (linux/magic.h and the file systems' own).
struct DeafFileSystem {
  int64_t magic;
  const char* name;
};
constexpr DeafFileSystem kDeafFileSystems[] = {
    {0x6969, "NFS"},          {0x517B, "SMB"},        {0xFF534D42, "CIFS"},    {0xFE534D42, "SMB2"},
    {0x65735546, "FUSE"},     {0x01021997, "9p"},     {0x00C36400, "Ceph"},    {0x5346414F, "AFS"},
    {0x6B414653, "AFS"},      {0x73757245, "Coda"},   {0x564C, "NCP"},         {0x01161970, "GFS2"},
    {0x7461636F, "OCFS2"},    {0x0BD00BD0, "Lustre"}, {0x20030528, "OrangeFS"}, {0x47504653, "GPFS"},
};

}  // namespace

Writers WritersOf(const Folder& folder, const std::string& name) {
  const FileDescriptor file(::openat(DescriptorOf(folder), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // Gone, or not to be read: the run that reads it tells what it finds.
  if (!file.is_open()) return Writers::kNone;
  if (::fcntl(file.get(), F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(file.get(), F_SETLEASE, F_UNLCK);
    return Writers::kNone;
  }
  // Another user's file without CAP_LEASE, or no regular file: no lease to
  // ask for.
  return errno == EAGAIN ? Writers::kSome : Writers::kUnknown;
}

std::optional<std::string> DeafFileSystemOf(const Folder& folder) {
  struct statfs system {};
  if (::fstatfs(DescriptorOf(folder), &system) != 0) ThrowLastIoError();
  for (const DeafFileSystem& deaf : kDeafFileSystems) {
    if (static_cast<int64_t>(static_cast<uint32_t>(system.f_type)) == deaf.magic) return deaf.name;
  }
  return std::nullopt;
}

bool SubfolderInPlace(const Folder& parent, const std::string& name, const Folder& held) {
  struct stat entry {};
  if (::fstatat(DescriptorOf(parent), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno != ENOENT && errno != ENOTDIR;  // not to be looked at: taken as there
  }
  const EntryStatus status = StatusOfFolder(held);
  return entry.st_dev == status.device && entry.st_ino == status.file;
}

void ThrowIfFolderGone(const Folder& folder, std::optional<std::string_view> elsewhere) {
  if (FolderWasRemoved(folder)) ThrowWatchEnded(folder.path(), kWatchedFolderRemovedMessage);
  if (!elsewhere) return;
  const EntryStatus held = StatusOfFolder(folder);
  struct stat at_path {};
  if (::stat(folder.path().c_str(), &at_path) != 0 || at_path.st_dev != held.device || at_path.st_ino != held.file) {
    ThrowWatchEnded(folder.path(), *elsewhere);
  }
}

}  // namespace morvane
