// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// The maker's addresses, shown and opened by both windows.
namespace morvane::maker {

inline constexpr char kHomePage[] = "https://www.brintox.example/";
inline constexpr char kMailAddress[] = "morvane@brintox.example";
inline constexpr char kMailSubject[] = "Morvane-questions";

// The home page as shown: without the scheme and the final slash.
inline std::string HomePageText() {
  std::string_view text = kHomePage;
  text.remove_prefix(text.find("://") + 3);
  if (text.ends_with('/')) text.remove_suffix(1);
  return std::string(text);
}

// A new mail to the maker with the fixed subject.
inline std::string MailAddressLink() {
  return std::string("mailto:") + kMailAddress + "?subject=" + kMailSubject;
}

}  // namespace morvane::maker
