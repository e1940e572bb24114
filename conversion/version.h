/*
 * Defines the version text as one inline constant shared by its includers.
 */
#pragma once

#include <string_view>

namespace morvane {

inline constexpr std::string_view kProgramVersion = "1.05 beta";

}  // namespace morvane
