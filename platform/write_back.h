// SPDX-License-Identifier: MIT
#pragma once

// What outlasts a run on this machine: the folder where the program keeps
// its own state, and whether data left to the system to write back may
// have been lost since it was left.

#include <optional>
#include <string>

#include "folder.h"

namespace morvane {

// The folder where the program keeps this user's state: on Linux
// $XDG_STATE_HOME/morvane (by default ~/.local/state/morvane), on Windows
// %LOCALAPPDATA%\Morvane. With `make`, it is made (and its making flushed)
// where missing; else none where it is missing or this user may not enter
// it (a run of theirs could not have written there, and flushed instead).
// Throws IoError.
std::optional<Folder> OpenStateFolder(bool make);

// Data that a process left to the system to write back is on disk or still
// held by the system for as long as the machine runs on and the folder's
// file system stays mounted: a power cut, a crash or a drive pulled out
// drops what was held. `identity` is the same at two calls only while
// neither happened between them (on Windows, the boot only: a drive put
// back keeps its volume's number).
struct WriteBackSpan {
  std::string identity;       // the boot and the mounting, as text
  ModificationTime started;   // when this boot began, in files' times
};
WriteBackSpan WriteBackSpanOf(const Folder& folder);

// The time now, as file systems give modification times.
ModificationTime TimeNow();

// The folder's full path as the system resolves it (links followed; on
// Windows the case on disk), the same for every path that leads there.
std::string ResolvedPathOf(const Folder& folder);

// Brings to disk everything the folder's file system holds back for
// writing; false where the system gives this process no such call.
bool FlushFileSystemOf(const Folder& folder);

// Removes the file `name` from the folder; nothing where there is none.
// Throws IoError.
void RemoveFileIfThere(const Folder& folder, const std::string& name);

}  // namespace morvane
