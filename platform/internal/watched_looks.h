// SPDX-License-Identifier: MIT
#pragma once

// What both systems' watches give their decisions of a folder's files, by
// the calls both systems have.

#include <chrono>
#include <optional>
#include <string>

#include "folder.h"
#include "folder_watch.h"
#include "watch_decisions.h"

namespace morvane {

// The watch's rules as the caller asked for them: which entries matter,
// whether subfolders are told, how often folders are polled; a file found
// with a writer is looked at again after `first_writer_check`, then ever
// later, up to `last_writer_check`.
struct WriterChecks {
  std::chrono::milliseconds first;
  std::chrono::milliseconds last;
};
WatchRules RulesOf(FolderWatch::Considered considered, FolderWatch::Subfolders subfolders, const Polling& polling,
                   WriterChecks writer_checks);

// The decisions of a system's watch (each system's State holds them).
const WatchDecisions& DecisionsOf(const FolderWatch::State& state);

// One look at a polled folder: its considered files and (where subfolders
// are told) its subfolders. Throws Failure naming the folder.
WatchedSystem::Look LookAtFolder(const Folder& folder, const WatchRules& rules);
// The version the file `name` holds now; none where it is gone. Throws
// Failure naming the folder.
std::optional<FileVersion> VersionInFolder(const Folder& folder, const std::string& name);

}  // namespace morvane
