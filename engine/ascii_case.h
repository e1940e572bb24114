// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Upper-cases the letters a to z and leaves every other byte as it is.
std::string UpperCase(std::string_view text);

// Whether a and b are equal with only a-z and A-Z folded together.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// Whether a comes before b with a-z folded to upper case.
bool FoldedLess(std::string_view a, std::string_view b);

}  // namespace morvane
