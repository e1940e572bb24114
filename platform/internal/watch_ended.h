// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Ends a watch: throws the Failure `message` (kWatchedFolderRemovedMessage,
// kWatchedFolderUnmountedMessage) as the watch step of `folder`.
[[noreturn]] void ThrowWatchEnded(const std::string& folder, std::string_view message);

}  // namespace morvane
