// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

namespace morvane {

// Asks the user for the folder to work in, as the desktop asks: through
// the desktop portal's folder chooser where the session has one (the
// desktop's own dialog, also in a sandbox), else through Qt's. None when
// the user cancels.
std::optional<QString> ChooseFolderToWorkIn();

}  // namespace morvane
