// SPDX-License-Identifier: MIT
#include "file_attributes.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "failure.h"
#include "system_errors.h"
#include "permission_bits.h"

namespace morvane {

namespace {

// Errors that mean "the process may not, or the file system cannot": the
// attribute is then left off, as with an owner that cannot be kept.
bool MayNotSetAttribute(int error_code) {
  return error_code == EPERM || error_code == EACCES || error_code == ENOTSUP || error_code == EOPNOTSUPP ||
         error_code == ENODATA || error_code == ERANGE || error_code == E2BIG || error_code == ENOSPC;
}

// One extended attribute of the file at `path` (not followed if a link); false
// where it cannot be read. Linux only, as are the other attribute calls.
bool ReadAttribute(const std::string& path, const char* name, std::string& value) {
  for (;;) {
    const ssize_t size = ::lgetxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<size_t>(size));
    const ssize_t got = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // it grew meanwhile: read it again
  }
}

// The names of the file's extended attributes, NUL-separated; empty where it
// has none or the file system keeps none.
std::string AttributeNames(const std::string& path) {
  for (;;) {
    const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
    if (size <= 0) return {};
    std::string names(static_cast<size_t>(size), '\0');
    const ssize_t got = ::llistxattr(path.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<size_t>(got));
      return names;
    }
    if (errno != ERANGE) return {};
  }
}

}  // namespace

void TakeOwnerOf(int fd, const struct stat& replaced, const struct stat& created) {
  if (replaced.st_uid == created.st_uid && replaced.st_gid == created.st_gid) return;
  if (::geteuid() == 0) {
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) ThrowLastIoError();
  } else if (replaced.st_uid == created.st_uid) {
    // EPERM: not a member of that group; the file keeps the process's group.
    if (::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid) != 0 && errno != EPERM) ThrowLastIoError();
  }
}

void TakePermissionsOf(int fd, const std::string& target, const struct stat& replaced) {
  struct stat owned {};
  if (::fstat(fd, &owned) != 0) ThrowLastIoError();
  const bool group_kept = owned.st_gid == replaced.st_gid;
  mode_t mode = replaced.st_mode & kPermissionBits;
  if (!group_kept) mode = GroupBitsAtMostOthers(mode);
  const std::string names = AttributeNames(target);
  std::string acl;
  bool has_acl = false;
  for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    if (std::strcmp(names.c_str() + at, kAccessAclAttribute) == 0) has_acl = ReadAttribute(target, kAccessAclAttribute, acl);
  }
  if (has_acl) {
    // With an ACL, the group bits of the mode are its mask, not the group's
    // own permissions: until the ACL is in place the group gets only those.
    const int group = AclPermissions(acl, kAclGroupObject);
    const int mask = AclPermissions(acl, kAclMask);
    if (group >= 0) mode = (mode & ~S_IRWXG) | (mode & (static_cast<mode_t>(group & (mask >= 0 ? mask : 07)) << 3));
    if (!group_kept) acl = AclWithGroupAtMostOthers(std::move(acl));
  }
  // The new file got the folder's default ACL, if it has one, as any new
  // file does: the replaced file's access is the one to keep, so without an
  // ACL of its own none stays (before the mode, whose group bits an ACL
  // would take for its mask).
  if (!has_acl && ::fremovexattr(fd, kAccessAclAttribute) != 0 && errno != ENODATA && errno != ENOTSUP &&
      errno != EOPNOTSUPP) {
    ThrowLastIoError();
  }
  if (::fchmod(fd, mode) != 0) {
    // A file system that cannot take a mode (vfat, some FUSE ones) keeps
    // its own: the output still replaces the old one where that gives
    // nobody more than the old file did.
    const int error = errno;
    struct stat given {};
    if (!(error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP || error == EPERM) || ::fstat(fd, &given) != 0 ||
        (given.st_mode & kPermissionBits & ~mode) != 0) {
      throw IoError(error);
    }
  }
  for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    const char* name = names.c_str() + at;
    // Capabilities are privileges, like the set-uid bit: never passed on.
    if (std::strcmp(name, "security.capability") == 0) continue;
    std::string value;
    if (std::strcmp(name, kAccessAclAttribute) == 0) {
      value = acl;
    } else if (!ReadAttribute(target, name, value)) {
      continue;
    }
    if (::fsetxattr(fd, name, value.data(), value.size(), 0) != 0 && !MayNotSetAttribute(errno)) ThrowLastIoError();
  }
}

bool IsReadOnly(int directory, const std::string& name, const struct stat& status) {
  return (status.st_mode & kAnyWriteBit) == 0 || ::faccessat(directory, name.c_str(), W_OK, 0) != 0;
}

}  // namespace morvane
