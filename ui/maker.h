// SPDX-License-Identifier: MIT
#pragma once

// The maker's addresses, shown and opened by both windows.
namespace morvane::maker {

inline constexpr char kName[] = "Brintox";
inline constexpr char kHomePage[] = "https://www.brintox.example/";
inline constexpr char kMailAddress[] = "morvane@brintox.example";
inline constexpr char kMailSubject[] = "Morvane-questions";

}  // namespace morvane::maker
