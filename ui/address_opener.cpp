// SPDX-License-Identifier: MIT
#include "address_opener.h"

#include <QDesktopServices>
#include <QUrl>

#include "maker.h"

namespace morvane {

namespace {

std::function<void(const QString&)>& Opener() {
  static std::function<void(const QString&)> opener;
  return opener;
}

}  // namespace

void OpenAddress(const QString& address) {
  if (Opener()) {
    Opener()(address);
    return;
  }
  // The desktop decides how the program it starts shows itself; there is no
  // way to ask for a maximized window here.
  QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode));
}

QString HomePageAddress() { return QString::fromLatin1(maker::kHomePage); }

QString HomePageText() { return QString::fromStdString(maker::HomePageText()); }

QString MailAddressLink() { return QString::fromStdString(maker::MailAddressLink()); }

void SetAddressOpenerForTesting(std::function<void(const QString&)> opener) { Opener() = std::move(opener); }

}  // namespace morvane
