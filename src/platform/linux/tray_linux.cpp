#include "../platform.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>

namespace nuvra::platform {

bool trayTooltipReadsMarkup() {
  // The same test Qt makes when it picks the tray: a StatusNotifier host on the session bus
  // gets the text as it is; without one Qt docks an XEmbed icon, whose tooltip label takes
  // anything that looks like markup for markup.
  const QLatin1String service("org.kde.StatusNotifierWatcher");
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service)) return true;
  QDBusInterface watcher(service, QStringLiteral("/StatusNotifierWatcher"), service, bus);
  return !watcher.property("IsStatusNotifierHostRegistered").toBool();
}

}  // namespace nuvra::platform
