// The engine on the bridge: the main document asks for passes and answers, the engine
// reports its state, the tables a pass changed and the files it downloaded.
#pragma once

#include "engine.h"

#include <QJsonObject>

#include <functional>
#include <memory>

namespace nuvra::bridge {
class CommandRegistry;
class EventHub;
}  // namespace nuvra::bridge

namespace nuvra::sync {

// What the shell supplies. `remote` gives the Remote of the signed-in account, or null when
// there is none (the engine then stays "off"); the app points it at the Drive transport.
struct Setup {
  std::function<std::unique_ptr<Remote>()> remote;
  QString version;
  // The forced backup before a first sync (empty on success) and the daily one.
  std::function<QString()> backupBeforeFirstSync;
  std::function<void()> dailyBackup;
  std::function<void(const QString&)> log;
  // Takes the mark a restored backup leaves (true when it was there): a restored database
  // forgets where it stood on Drive, so its next pass is a first sync.
  std::function<bool()> takeRestoreMarker;
};

class Service;

// Commands (main window only): sync_init, sync_account_changed (after a sign-in or sign-out:
// starts or stops the passes), sync_state, sync_now, sync_choose {mode},
// sync_device_name, sync_set_device_name {name}, sync_ensure_file {rel}, sync_quit_pass,
// sync_flush_done. Events to the main window: "sync-state" (the state), "sync-changed"
// ({tables}), "sync-flush" (write the debounced editor saves now, then call
// sync_flush_done), "sync-downloaded" (a path). Keep the answer alive as long as the SQL
// service: it owns the engine's thread.
std::shared_ptr<Service> registerCommands(bridge::CommandRegistry& registry, bridge::EventHub& events,
                                          db::SqlService& sql, const QString& dataDir, Setup setup);

// The state as the page reads it.
QJsonObject stateJson(const State& state, bool configured);

}  // namespace nuvra::sync
