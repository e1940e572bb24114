// SPDX-License-Identifier: MIT
#include "text_conventions.h"

namespace morvane {

std::string_view TextLineEnd() { return "\n"; }

}  // namespace morvane
