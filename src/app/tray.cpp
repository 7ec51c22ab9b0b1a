#include "tray.h"

#include "../platform/platform.h"
#include "app_icon.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace nuvra::app {

namespace {
// A task title is the user's text, never markup: a label that guesses would render a
// title like "<h1>…<img src=file:///…>" as a heading and load the file. Given as markup
// that spells the text out, it shows exactly as typed.
QString plainAsMarkup(const QString& text) {
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
}  // namespace

Tray::Tray(QObject* parent) : QObject(parent) {}

Tray::~Tray() {
  delete icon_;
  delete menu_;
}

bool Tray::create() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  tooltipReadsMarkup_ = platform::trayTooltipReadsMarkup();
  menu_ = new QMenu();
  icon_ = new QSystemTrayIcon(appIcon(), this);
  icon_->setObjectName(QStringLiteral("nuvra"));
  icon_->setContextMenu(menu_);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) emit iconClicked();
  });
  rebuild();
  icon_->show();
  return true;
}

void Tray::setState(const TrayState& state) {
  {
    QMutexLocker lock(&mutex_);
    state_ = state;
  }
  rebuild();
}

TrayState Tray::state() const {
  QMutexLocker lock(&mutex_);
  return state_;
}

QString Tray::tooltip() const { return trayTooltip(state()); }

void Tray::rebuild() {
  if (!icon_) return;
  const TrayState s = state();
  menu_->clear();
  fill(menu_, trayMenu(s));
  icon_->setToolTip(tooltipReadsMarkup_ ? plainAsMarkup(trayTooltip(s)) : trayTooltip(s));
}

void Tray::fill(QMenu* menu, const std::vector<MenuEntry>& entries) {
  for (const MenuEntry& e : entries) {
    switch (e.kind) {
      case MenuEntry::Kind::Separator: menu->addSeparator(); break;
      case MenuEntry::Kind::Submenu: {
        QMenu* sub = menu->addMenu(e.label);
        fill(sub, e.children);
        break;
      }
      case MenuEntry::Kind::Item:
      case MenuEntry::Kind::Check: {
        QAction* action = menu->addAction(e.label);
        action->setEnabled(e.enabled);
        if (e.kind == MenuEntry::Kind::Check) {
          action->setCheckable(true);
          action->setChecked(e.checked);
        }
        const QString id = e.id;
        // Queued: the handler may rebuild this very menu, which must not happen while
        // the menu is still delivering the click.
        connect(
            action, &QAction::triggered, this, [this, id] { emit itemChosen(id); }, Qt::QueuedConnection);
        break;
      }
    }
  }
}

}  // namespace nuvra::app
