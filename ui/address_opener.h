// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace morvane {

// Hands a web or mail address to the desktop's default program (xdg-open),
// telling screen readers that it is being opened ("Opening
// www.brintox.example"). Where it cannot be opened (no program for it,
// or the program refuses), the error box of `window` says why, in the
// opener's own words.
void OpenAddress(QWidget* window, const QString& address);

// The home page, and a new mail to the maker with the fixed subject.
QString HomePageAddress();
// The home page as shown: without the scheme and the final slash.
QString HomePageText();
QString MailAddressLink();

// Replaces what OpenAddress starts (tests must never start a browser or
// mail program); an empty function restores the desktop's handler.
void SetAddressOpenerForTesting(std::function<void(const QString&)> opener);

}  // namespace morvane
