#include "notifications.h"

#include "notify.h"

#include "../app/lifecycle.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QTimer>
#include <QVariantMap>

namespace nuvra::notify {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// A main-thread call: a hung server must not freeze the window for long.
constexpr int kCallTimeoutMs = 3000;
// Links of notifications nobody clicked pile up otherwise.
constexpr int kMaxRemembered = 200;
// A notification shows a few lines: the rest of a huge text would only cost seconds of the
// main thread on the bus and in the server.
constexpr int kMaxTitle = 200;
constexpr int kMaxBody = 1000;

QString escapeMarkup(QString text) {
  return text.replace('&', QStringLiteral("&amp;"))
      .replace('<', QStringLiteral("&lt;"))
      .replace('>', QStringLiteral("&gt;"));
}
}  // namespace

Notifications::Notifications(std::function<void(const QString&)> openLink, QObject* parent)
    : QObject(parent), openLink_(std::move(openLink)) {}

bool Notifications::serverInterpretsMarkup() {
  if (markup_ < 0) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    QDBusReply<QStringList> caps = QDBusConnection::sessionBus().call(call, QDBus::Block, kCallTimeoutMs);
    if (!caps.isValid()) return true;  // unknown: escaping is the safe reading
    markup_ = caps.value().contains(QStringLiteral("body-markup")) ? 1 : 0;
  }
  return markup_ == 1;
}

QString Notifications::show(const QString& title, const QString& body, const QString& link) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    return QStringLiteral("Não foi possível mostrar a notificação: %1").arg(bus.lastError().message());
  if (!listening_) {
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
    listening_ = true;
  }
  // The title is plain text for every server; the body is markup for those that say so, and
  // is escaped there so that it too shows exactly as written.
  const QString shownTitle = app::cutText(title, kMaxTitle);
  QString shownBody = app::cutText(body, kMaxBody);
  if (serverInterpretsMarkup()) shownBody = escapeMarkup(shownBody);
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  call << QStringLiteral("Nuvra") << uint(0) << QStringLiteral("nuvra") << shownTitle << shownBody
       << QStringList{QStringLiteral("default"), QStringLiteral("Abrir"), QStringLiteral("open"),
                      QStringLiteral("Abrir")}
       << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("nuvra")}} << int(-1);
  QDBusReply<uint> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
  if (!reply.isValid())
    return QStringLiteral("Não foi possível mostrar a notificação: %1").arg(reply.error().message());
  if (links_.size() >= kMaxRemembered) links_.erase(links_.begin());
  links_.insert(reply.value(), launchLink(link));
  return {};
}

QString Notifications::status() const {
  QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
  if (!daemon) return QStringLiteral("ok");
  QDBusReply<bool> running = daemon->isServiceRegistered(kService);
  if (!running.isValid()) return QStringLiteral("ok");
  if (running.value()) return QStringLiteral("ok");
  QDBusReply<QStringList> activatable = daemon->call(QStringLiteral("ListActivatableNames"));
  if (!activatable.isValid()) return QStringLiteral("ok");
  return activatable.value().contains(kService) ? QStringLiteral("ok") : QStringLiteral("manager");
}

void Notifications::onActionInvoked(uint id, const QString&) {
  const QString link = links_.take(id);
  if (!link.isEmpty() && openLink_) openLink_(link);
}

void Notifications::onClosed(uint id, uint) {
  // Some servers announce the close before the click that caused it: keep the link a moment.
  QTimer::singleShot(2000, this, [this, id] { links_.remove(id); });
}

}  // namespace nuvra::notify
