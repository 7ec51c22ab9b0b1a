#pragma once

#include "../bridge/bridge.h"
#include "../db/db.h"
#include "../focus/focus.h"
#include "../sync/commands.h"
#include "lifecycle.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class QWebEngineProfile;
class QWebEngineDownloadRequest;

namespace nuvra::files {
class Uploads;
}
namespace nuvra::google {
class Drive;
}

namespace nuvra::app {

class DocumentView;
class SingleInstance;
class Tray;

// Owns what lives as long as the process: the command registry, the event hub, the web
// profile, the windows with their bridges, the tray and the watcher threads.
class Shell : public QObject {
  Q_OBJECT
 public:
  Shell(QString dataDir, QStringList arguments);
  ~Shell() override;

  // Becomes the running instance, or hands the arguments to the one that runs.
  enum class Claim { Primary, HandedOver, Failed };
  Claim claimInstance();

  // The start-up routine. Answers an empty string on success, else what failed.
  QString start();

  void showMain();
  void hideMain();
  void quit();
  void restart();
  // Writes one line to "erros.log"; answers the error text on failure.
  QString logError(const QString& message);

  bridge::CommandRegistry& commands() { return commands_; }
  // The Drive transport, shared by its bridge commands and the sync engine.
  std::shared_ptr<google::Drive> drive() const { return drive_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void registerCommands();
  void applyStagedRestore();
  void registerLinkScheme();
  QWebEngineProfile* createProfile();
  // Lets the engine write a document's blob into an expected upload's staging file; refuses
  // every other download.
  void onDownload(QWebEngineDownloadRequest* download);
  QString createMainWindow();
  QString createIsland();
  void watchScreens();
  void createTray();
  void onTrayItem(const QString& id);
  void onSecondLaunch(const QStringList& arguments);
  void startQuitWatchdog();

  QString dataDir_;
  QStringList arguments_;
  bridge::CommandRegistry commands_;
  bridge::EventHub events_;
  ErrorLog errorLog_;
  std::unique_ptr<SingleInstance> instance_;
  // Declared after the registry: destroyed first, so no database task outlives it.
  db::SqlService sql_;
  QWebEngineProfile* profile_ = nullptr;
  QPointer<DocumentView> main_;
  QPointer<DocumentView> island_;
  Tray* tray_ = nullptr;
  focus::FocusService focus_;
  // Replication: declared after the SQL service, so its engine stops before the connection goes.
  std::shared_ptr<sync::Service> sync_;
  // The page files the documents hand over as downloads of their own blobs.
  std::shared_ptr<files::Uploads> uploads_;
  // The Drive transport the bridge commands use; the sync engine shares it.
  std::shared_ptr<google::Drive> drive_;

  QMutex launchLinkMutex_;
  std::optional<QString> launchLink_;
  std::atomic<bool> closeNoticePending_{false};
  std::atomic<bool> quitWatchdogStarted_{false};
};

}  // namespace nuvra::app
