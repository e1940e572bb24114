// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

namespace morvane {

// Hands a web or mail address to the desktop's default program. As with any
// link, the outcome is not examined and nothing is reported when the address
// cannot be opened.
void OpenAddress(const QString& address);

// The home page, and a new mail to the maker with the fixed subject.
QString HomePageAddress();
// The home page as shown: without the scheme and the final slash.
QString HomePageText();
QString MailAddressLink();

// Replaces what OpenAddress does (tests must never start a browser or mail
// program); an empty function restores the desktop's handler.
void SetAddressOpenerForTesting(std::function<void(const QString&)> opener);

}  // namespace morvane
