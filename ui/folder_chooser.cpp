// SPDX-License-Identifier: MIT
#include "folder_chooser.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QRandomGenerator>
#include <QUrl>
#include <QVariantMap>

namespace morvane {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kFileChooser = QStringLiteral("org.freedesktop.portal.FileChooser");

QString ChooserTitle() { return QStringLiteral("Choose the folder of the .aqi files"); }

// The portal's answer to one request: it comes as a signal on the
// request's own object, which is known before the call from the token the
// caller gives, so that no answer comes before it is listened for.
class PortalRequest : public QObject {
  Q_OBJECT

 public:
  // None where the session has no portal or its chooser refuses the call.
  std::optional<std::optional<QString>> Ask() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) return std::nullopt;
    const auto registered = bus.interface()->isServiceRegistered(kPortalService);
    const auto activatable = bus.interface()->activatableServiceNames();
    if (!registered.value() && !(activatable.isValid() && activatable.value().contains(kPortalService))) {
      return std::nullopt;
    }
    const QString token = QStringLiteral("morvane%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString request_path = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    if (!bus.connect(kPortalService, request_path, QStringLiteral("org.freedesktop.portal.Request"),
                     QStringLiteral("Response"), this, SLOT(Responded(uint, QVariantMap)))) {
      return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kFileChooser, QStringLiteral("OpenFile"));
    const QVariantMap options{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("directory"), true},
                              {QStringLiteral("modal"), true}};
    call << QString() << ChooserTitle() << options;
    const QDBusMessage reply = bus.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    loop_.exec();
    if (!answered_) return std::nullopt;
    return chosen_;
  }

 private Q_SLOTS:
  void Responded(uint response, const QVariantMap& results) {
    answered_ = true;
    // 0: chosen; 1: cancelled by the user; 2: ended otherwise.
    if (response == 0) {
      const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
      if (!uris.isEmpty()) chosen_ = QUrl(uris.front()).toLocalFile();
    }
    loop_.quit();
  }

 private:
  QEventLoop loop_;
  bool answered_ = false;
  std::optional<QString> chosen_;
};

}  // namespace

std::optional<QString> ChooseFolderToWorkIn() {
  PortalRequest request;
  if (const auto answer = request.Ask()) return *answer;
  const QString chosen = QFileDialog::getExistingDirectory(nullptr, ChooserTitle(), QDir::homePath());
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

}  // namespace morvane

#include "folder_chooser.moc"
