// SPDX-License-Identifier: MIT
#pragma once

// What both systems' watches give their decisions of a folder's files, by
// the calls both systems have.

#include <optional>
#include <string>

#include "folder.h"
#include "watch_decisions.h"

namespace morvane {

// One look at a polled folder: its considered files and (where subfolders
// are told) its subfolders. Throws Failure naming the folder.
WatchedSystem::Look LookAtFolder(const Folder& folder, const WatchRules& rules);
// The version the file `name` holds now; none where it is gone. Throws
// Failure naming the folder.
std::optional<FileVersion> VersionInFolder(const Folder& folder, const std::string& name);

}  // namespace morvane
