// SPDX-License-Identifier: MIT
#include "address_opener.h"

#include <QProcess>
#include <QWidget>

#include "error_box.h"
#include "maker.h"
#include "reader_notice.h"

namespace morvane {

namespace {

std::function<void(const QString&)>& Opener() {
  static std::function<void(const QString&)> opener;
  return opener;
}

// Why the opener could not open the address: the last line it wrote on
// its standard error (xdg-open: "no method available for opening ..."),
// else its status.
QString ReasonOf(QProcess& opener) {
  const QStringList lines =
      QString::fromLocal8Bit(opener.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (!lines.isEmpty()) return lines.back().trimmed();
  return QStringLiteral("xdg-open ended with status %1").arg(opener.exitCode());
}

void TellFailure(QWidget* window, const QString& address, const QString& reason) {
  ShowErrorBox(window, maker::CannotOpenText(address.toStdString(), reason.toStdString()));
}

}  // namespace

void OpenAddress(QWidget* window, const QString& address) {
  ReaderNotice::Of(window)->Tell(maker::OpeningPhrase(address.toStdString()));
  if (Opener()) {
    Opener()(address);
    return;
  }
  // xdg-open asks the desktop (or, in a sandbox, its portal) for the
  // default program, and says why when there is none. The desktop decides
  // how the program it starts shows itself: there is no way to ask for a
  // maximized window here.
  auto* opener = new QProcess(window);
  opener->setStandardOutputFile(QProcess::nullDevice());
  QObject::connect(opener, &QProcess::errorOccurred, window, [window, opener, address](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    TellFailure(window, address, QStringLiteral("xdg-open could not be started: ") + opener->errorString());
    opener->deleteLater();
  });
  QObject::connect(opener, &QProcess::finished, window, [window, opener, address](int status, QProcess::ExitStatus how) {
    if (how != QProcess::NormalExit || status != 0) TellFailure(window, address, ReasonOf(*opener));
    opener->deleteLater();
  });
  opener->start(QStringLiteral("xdg-open"), {address});
}

QString HomePageAddress() { return QString::fromLatin1(maker::kHomePage); }

QString HomePageText() { return QString::fromStdString(maker::HomePageText()); }

QString MailAddressLink() { return QString::fromStdString(maker::MailAddressLink()); }

void SetAddressOpenerForTesting(std::function<void(const QString&)> opener) { Opener() = std::move(opener); }

}  // namespace morvane
