// SPDX-License-Identifier: MIT
// What both systems' folder watches share.
#include "folder_watch.h"

#include "failure.h"
#include "watch_ended.h"

namespace morvane {

void ThrowWatchEnded(const std::string& folder, std::string_view message) {
  Failure failure{std::string(message)};
  failure.AddFolderContext(folder, kWatchStep);
  throw failure;
}

}  // namespace morvane
