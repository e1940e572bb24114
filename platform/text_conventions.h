// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace morvane {

// The line end of the text that the system's programs exchange, as the
// clipboard carries it: LF on POSIX systems, CR LF on Windows.
std::string_view TextLineEnd();

}  // namespace morvane
