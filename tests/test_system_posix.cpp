// SPDX-License-Identifier: MIT
#include "test_support.h"

namespace morvane::test {

bool RunsUnderWine() { return false; }

}  // namespace morvane::test
