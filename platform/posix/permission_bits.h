// SPDX-License-Identifier: MIT
#pragma once

// How a replacing output's permissions are cut down where its group or its
// ACL cannot be kept: pure arithmetic over mode bits and the kernel's ACL
// attribute, apart from the calls that read and set them, so that it can be
// tried without root.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace morvane {

// Group bits meant for one group must not go to another: where the new file
// could not keep the replaced file's group, its group gets at most what
// everybody gets.
constexpr mode_t GroupBitsAtMostOthers(mode_t mode) {
  return (mode & ~S_IRWXG) | (mode & S_IRWXG & ((mode & S_IRWXO) << 3));
}

// A file's access ACL as the kernel stores it in the "system.posix_acl_access"
// attribute: a version word, then entries of tag, permission bits and id.
inline constexpr char kAccessAclAttribute[] = "system.posix_acl_access";
inline constexpr size_t kAclHeaderSize = 4;
inline constexpr size_t kAclEntrySize = 8;
enum AclTag : uint16_t { kAclGroupObject = 0x04, kAclMask = 0x10, kAclOther = 0x20 };

inline uint16_t AclWord(const std::string& acl, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(acl[at]) | static_cast<unsigned char>(acl[at + 1]) << 8);
}

// The permission bits (rwx, 0 to 7) of the ACL's first entry with `tag`, or -1.
inline int AclPermissions(const std::string& acl, AclTag tag) {
  for (size_t at = kAclHeaderSize; at + kAclEntrySize <= acl.size(); at += kAclEntrySize) {
    if (AclWord(acl, at) == tag) return AclWord(acl, at + 2) & 07;
  }
  return -1;
}

// The ACL with its owning group's entry cut down to what others get.
inline std::string AclWithGroupAtMostOthers(std::string acl) {
  const int others = AclPermissions(acl, kAclOther);
  for (size_t at = kAclHeaderSize; at + kAclEntrySize <= acl.size(); at += kAclEntrySize) {
    if (AclWord(acl, at) == kAclGroupObject && others >= 0) {
      acl[at + 2] = static_cast<char>(AclWord(acl, at + 2) & others);
      acl[at + 3] = 0;
    }
  }
  return acl;
}

}  // namespace morvane
