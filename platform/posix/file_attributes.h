// SPDX-License-Identifier: MIT
#pragma once

// What a new output takes from the regular file it replaces: its owner,
// its permission bits, its access ACL and its extended attributes.

#include <sys/stat.h>

#include <string>

namespace morvane {

constexpr mode_t kAnyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;  // never set-uid, set-gid or sticky
// New files get these less the umask, which the system applies itself.
constexpr mode_t kNewFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

// Where the new file's owner differs from the replaced one's, hands it to
// that owner and group as far as the process may: root always, the owner
// of both only to a group of its own.
void TakeOwnerOf(int fd, const struct stat& replaced, const struct stat& created);
// Gives the new file the permissions of the regular file it replaces: its
// permission bits (never set-uid, set-gid or sticky), its access ACL and its
// extended attributes, where the process may set them, as `cp -p` would.
// Nobody gains access the replaced file did not give: a group that could not
// be kept gets at most what others get, and where the ACL cannot be copied
// the owning group gets no more than its own entry allowed. `target` is a
// path to the replaced file.
void TakePermissionsOf(int fd, const std::string& target, const struct stat& replaced);
// Whether the entry `name` of the folder `directory` may not be replaced.
bool IsReadOnly(int directory, const std::string& name, const struct stat& status);

}  // namespace morvane
