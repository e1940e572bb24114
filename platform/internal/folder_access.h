// SPDX-License-Identifier: MIT
#pragma once

// The system's hold on a Folder, for the platform layer's own files only:
// everything above it names entries by the folder and their names.

#include <cstdint>
#include <string>

#include "folder.h"

namespace morvane {

struct FolderAccess {
  // The open directory: a descriptor on POSIX, a HANDLE on Windows.
  static std::intptr_t HandleOf(const Folder& folder) { return folder.handle_; }
  // Its full path as the system takes it (on Windows the \\?\ form), for
  // what no handle can do.
  static const std::string& SystemPathOf(const Folder& folder) { return folder.system_path_; }
};

}  // namespace morvane
