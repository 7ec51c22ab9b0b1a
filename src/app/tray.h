#pragma once

#include "lifecycle.h"

#include <QMutex>
#include <QObject>
#include <QPointer>

class QMenu;
class QSystemTrayIcon;

namespace nuvra::app {

// The tray icon with its menu, rebuilt from the last tray state.
class Tray : public QObject {
  Q_OBJECT
 public:
  explicit Tray(QObject* parent = nullptr);
  ~Tray() override;

  // False on a desktop without a tray host; the icon is then not created.
  bool create();
  bool available() const { return icon_ != nullptr; }

  void setState(const TrayState& state);
  TrayState state() const;
  // Rebuilds the menu and tooltip from the stored state.
  void rebuild();

  // The labels as the menu shows them, for diagnostics.
  QString tooltip() const;

 signals:
  void itemChosen(const QString& id);
  void iconClicked();

 private:
  void fill(QMenu* menu, const std::vector<MenuEntry>& entries);

  mutable QMutex mutex_;
  TrayState state_;
  QSystemTrayIcon* icon_ = nullptr;
  QMenu* menu_ = nullptr;
  bool tooltipReadsMarkup_ = false;
};

}  // namespace nuvra::app
