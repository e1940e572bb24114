// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// The maker's addresses, shown and opened by both windows, and the
// program's own title.
namespace morvane::maker {

// The application's title: the error box's caption, and the text of the
// program's task-bar button where the desktop lets the program choose it.
inline constexpr char kApplicationTitle[] = "Morvane";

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

// What readers are told as a link of the maker's is followed: "Opening
// www.brintox.example", "Opening morvane@brintox.example".
inline std::string OpeningPhrase(std::string_view address) {
  if (address.starts_with("mailto:")) return std::string("Opening ").append(kMailAddress);
  return "Opening " + HomePageText();
}

// The error box's text where an address cannot be opened, with the
// opener's or the system's reason.
inline std::string CannotOpenText(std::string_view address, std::string_view reason) {
  return std::string("cannot open '").append(address).append("': ").append(reason);
}

}  // namespace morvane::maker
