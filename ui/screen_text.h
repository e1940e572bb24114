// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <string_view>

namespace morvane {

// The one way bytes become screen text, the same for file names and lines:
// read as UTF-8 where they are valid UTF-8, otherwise byte for byte as
// Latin-1. A text of CR LF-ended lines is shown line by line, each line
// decoded on its own, so that one odd line does not change how the others
// look; the final line end adds no empty line. Control characters show
// as the placeholder both windows show them as (kControlPlaceholder).
QString ToScreenText(std::string_view bytes);

}  // namespace morvane
