// SPDX-License-Identifier: MIT
#pragma once

// What the Linux watch asks of a folder's entries: whether a process holds
// one open for writing; whether a folder is still where its parent or its
// path says; whether its file system's events hear every writer.

#include <optional>
#include <string>
#include <string_view>

#include "folder.h"

namespace morvane {

// Whether some process holds the entry open for writing: a read lease
// cannot be taken on a file that is. The lease is given back at once: a
// writer that opens the file meanwhile waits no longer than that.
enum class Writers { kNone, kSome, kUnknown };
Writers WritersOf(const Folder& folder, const std::string& name);

// The name of the folder's file system where its change events are deaf
// to other writers (network and cluster file systems, FUSE); none where
// they hear every writer. Throws IoError.
std::optional<std::string> DeafFileSystemOf(const Folder& folder);

// Whether the subfolder `held` is still the entry `name` of `parent`.
bool SubfolderInPlace(const Folder& parent, const std::string& name, const Folder& held);

// Throws the watch's end when `folder` is gone: removed (no link to it is
// left), or, where `elsewhere` tells why it may be (a change of the mount
// table, a folder above it moved), no longer where its path leads.
void ThrowIfFolderGone(const Folder& folder, std::optional<std::string_view> elsewhere);

}  // namespace morvane
