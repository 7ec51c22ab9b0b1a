#pragma once

#include "../bridge/bridge.h"
#include "../db/db.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class QWebEngineProfile;

namespace nuvra::app {

class DocumentView;

// Owns what lives as long as the process: the command registry, the event hub, the web
// profile and the two windows with their bridges.
class Shell : public QObject {
  Q_OBJECT
 public:
  Shell(QString dataDir, QStringList arguments);
  ~Shell() override;

  // Creates the windows and shows the main one unless started in the background.
  // Returns an empty string on success, else what failed.
  QString start();

  void showMain();
  void hideMain();

  bridge::CommandRegistry& commands() { return commands_; }
  bridge::EventHub& events() { return events_; }
  const QString& dataDir() const { return dataDir_; }

 private:
  void registerCommands();
  QWebEngineProfile* createProfile();
  QString createIsland();

  QString dataDir_;
  QStringList arguments_;
  bridge::CommandRegistry commands_;
  bridge::EventHub events_;
  // Declared after the registry: destroyed first, so no database task outlives it.
  db::SqlService sql_;
  QWebEngineProfile* profile_ = nullptr;
  QPointer<DocumentView> main_;
  QPointer<DocumentView> island_;
};

}  // namespace nuvra::app
