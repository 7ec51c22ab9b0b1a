/*
 * Exposes the sync Engine to the main window as bridge commands and events. registerCommands
 * builds one shared Service and gives every command only a weak_ptr to it, so a command that
 * arrives after the Service is gone answers a default off state or does nothing. The Service
 * creates the Engine lazily in startLocked, once init has recorded a device and setup.remote
 * yields a Remote. It forwards the engine's state, changed-table and download callbacks as events
 * to "main". The engine reaches flush through Options::flushEditors, which emits "sync-flush" and
 * waits until sync_flush_done bumps a counter or the time limit ends; mutex_ guards engine_,
 * remote_ and device_, while flushMutex_ guards only that counter.
 */
#include "commands.h"

#include "bridge/bridge.h"
#include "db/db.h"

#include <sqlite3.h>

#include <QJsonArray>
#include <QJsonObject>

#include <condition_variable>
#include <mutex>

namespace nuvra::sync {

using bridge::Args;
using bridge::ArgType;
using bridge::CallContext;
using bridge::CommandResult;
using bridge::ThreadKind;

namespace {
// How long a pass waits for the page to write its editor saves.
constexpr auto kFlushLimit = std::chrono::seconds(3);
// The pass at quit.
constexpr auto kQuitLimit = std::chrono::seconds(15);
}  // namespace

// Empty runningTaskId and progress become JSON null instead of an empty string, and choice stays
// null unless hasChoice is set, even when the choice list is non-empty, so the page can test these
// fields for presence.
QJsonObject stateJson(const State& s, bool configured) {
  QJsonArray devices;
  for (const Device& d : s.devices)
    devices.append(
        QJsonObject{{"id", d.id},
                    {"name", d.name},
                    {"lastSync", d.lastSync},
                    {"version", d.version},
                    {"runningTaskId", d.runningTaskId.isEmpty() ? QJsonValue() : QJsonValue(d.runningTaskId)},
                    {"self", d.self}});
  QJsonValue choice;
  if (s.hasChoice) choice = QJsonArray::fromStringList(s.choice);
  return {{"configured", configured},
          {"status", s.status},
          {"progress", s.progress.isEmpty() ? QJsonValue() : QJsonValue(s.progress)},
          {"lastSync", s.lastSync},
          {"lastError", s.lastError},
          {"pending", s.pending},
          {"pendingFiles", s.pendingFiles},
          {"devices", devices},
          {"choice", choice}};
}

class Service {
 public:
  Service(bridge::EventHub& events, db::SqlService& sql, QString dataDir, Setup setup)
      : events_(events), sql_(sql), dataDir_(std::move(dataDir)), setup_(std::move(setup)) {}
  // Stops the engine under mutex_ so no init or accountChanged can start or reconfigure it at the
  // same time; remote_ is declared before engine_, so the engine is destroyed before the Remote it
  // was given by reference.
  ~Service() {
    std::lock_guard lock(mutex_);
    if (engine_) engine_->stop();
  }

  // Starts the engine once, when there is an account; answers the state.
  QJsonObject init(const QString& device) {
    std::lock_guard lock(mutex_);
    // A non-empty device_ marks that init has run, which accountChanged relies on; once the engine
    // exists it keeps the device it was built with.
    device_ = device;
    // The restore marker is taken at most once per Service, whether or not anyone is signed in,
    // and before the engine exists, so the cleared position is in place before the first pass
    // reads it.
    if (!markerTaken_ && setup_.takeRestoreMarker) {
      markerTaken_ = true;
      if (setup_.takeRestoreMarker()) forgetPosition();
    }
    // Does nothing if the engine already exists or no Remote is available, so a repeated init only
    // updates device_ and answers the state.
    startLocked();
    return stateLocked();
  }

  // The account was connected or disconnected: passes start or stop accordingly.
  QJsonObject accountChanged() {
    std::lock_guard lock(mutex_);
    if (device_.isEmpty()) return stateLocked();  // before start-up's init: it decides
    // Once built, the engine is only destroyed with the Service; a sign-out only marks it
    // disconnected.
    if (!engine_) {
      startLocked();
    } else {
      // setup_.remote() serves here only as a sign-in probe: the Remote it returns is a temporary
      // discarded at once, and the engine keeps using remote_ from its first start.
      const bool signedIn = setup_.remote && setup_.remote() != nullptr;
      engine_->setConnected(signedIn);
      // A reconnect asks for an immediate pass; a sign-out requests none.
      if (signedIn) engine_->requestPass();
    }
    return stateLocked();
  }

  QJsonObject state() {
    std::lock_guard lock(mutex_);
    return stateLocked();
  }

 private:
  // Caller must hold mutex_.
  void startLocked() {
    const QString& device = device_;
    if (!engine_ && setup_.remote) {
      remote_ = setup_.remote();
      if (remote_) {
        Options o;
        o.version = setup_.version;
        o.backupBeforeFirstSync = setup_.backupBeforeFirstSync;
        o.dailyBackup = setup_.dailyBackup;
        o.log = setup_.log;
        // flushEditors captures this and blocks its caller for up to kFlushLimit while the page
        // answers.
        o.flushEditors = [this] { flush(); };
        engine_ = std::make_unique<Engine>(sql_, *remote_, dataDir_, device, o);
        // State events always say configured true, since an engine exists only after a Remote was
        // obtained.
        engine_->onState([this](const State& s) { events_.emitTo("main", "sync-state", stateJson(s, true)); });
        engine_->onChanged([this](const QStringList& tables) {
          events_.emitTo("main", "sync-changed", QJsonObject{{"tables", QJsonArray::fromStringList(tables)}});
        });
        engine_->onDownloaded([this](const QString& rel) { events_.emitTo("main", "sync-downloaded", rel); });
        // Connected is set directly because remote_ was just obtained non-null; the engine then
        // starts and a first pass is requested.
        engine_->setConnected(true);
        engine_->start();
        engine_->requestPass();
      }
    }
  }

  // Where this database stood on Drive: without it the next pass links it afresh.
  void forgetPosition() {
    // 'cursor:%' matches every per-device cursor key, while rows such as 'device' are kept, so
    // this computer keeps its identity and only its position is forgotten.
    const bridge::CommandResult r = sql_.runExclusive([](sqlite3* db) {
      const int rc =
          sqlite3_exec(db, "DELETE FROM sync_meta WHERE key LIKE 'cursor:%' OR key IN ('linked', 'seq', 'manifest')",
                       nullptr, nullptr, nullptr);
      return rc == SQLITE_OK ? bridge::CommandResult::ok()
                             : bridge::CommandResult::fail(QString::fromUtf8(sqlite3_errmsg(db)));
    });
    // A failure is only logged; init goes on and starts the engine with whatever position remains.
    if (!r.isOk() && setup_.log) setup_.log(QStringLiteral("sincronização após restaurar o backup: ") + r.error());
  }

 public:
  // The pointer is taken under mutex_ but used after the lock is released; withEngine keeps the
  // Service, and so the engine, alive by holding the locked shared_ptr for the whole action.
  Engine* engine() {
    std::lock_guard lock(mutex_);
    return engine_.get();
  }

  // Counting answers instead of setting a flag lets each flush tell an answer to its own request
  // apart from none, by comparing against the count it saw before emitting.
  void flushDone() {
    std::lock_guard lock(flushMutex_);
    ++flushAnswers_;
    flushed_.notify_all();
  }

 private:
  bridge::EventHub& events_;
  db::SqlService& sql_;
  QString dataDir_;
  Setup setup_;
  std::mutex mutex_;
  std::unique_ptr<Remote> remote_;
  std::unique_ptr<Engine> engine_;
  QString device_;
  bool markerTaken_ = false;

  // Kept apart from mutex_: flush and flushDone take only this lock, never mutex_.
  std::mutex flushMutex_;
  std::condition_variable flushed_;
  quint64 flushAnswers_ = 0;

  // configured reflects whether a remote factory was supplied, not whether anyone is signed in;
  // with no engine a default State is reported.
  QJsonObject stateLocked() { return stateJson(engine_ ? engine_->state() : State{}, bool(setup_.remote)); }

  // Asks the page to write its debounced saves and waits for its answer, a few seconds at
  // most: a page that does not answer (hidden, busy, gone) must not hold the pass.
  void flush() {
    std::unique_lock lock(flushMutex_);
    // The count is read before the event goes out, so an answer that lands before wait_for starts
    // still changes it and ends the wait at once.
    const quint64 before = flushAnswers_;
    // The lock is dropped around emitTo so a sink that answers synchronously can enter flushDone
    // without deadlocking on flushMutex_.
    lock.unlock();
    events_.emitTo("main", "sync-flush");
    lock.lock();
    // Returns after kFlushLimit even without an answer; whether an answer came is not reported.
    flushed_.wait_for(lock, kFlushLimit, [&] { return flushAnswers_ != before; });
  }
};

// Registers four events and ten commands, all restricted to the main window.
std::shared_ptr<Service> registerCommands(bridge::CommandRegistry& registry, bridge::EventHub& events,
                                          db::SqlService& sql, const QString& dataDir, Setup setup) {
  auto service = std::make_shared<Service>(events, sql, dataDir, std::move(setup));
  // Commands capture only weak, so the registry never keeps the Service alive; the returned
  // shared_ptr is its owner.
  std::weak_ptr<Service> weak = service;
  const QStringList mainOnly{QStringLiteral("main")};
  registry.addEvent("sync-state", bridge::EventTarget::Main);
  registry.addEvent("sync-changed", bridge::EventTarget::Main);
  registry.addEvent("sync-flush", bridge::EventTarget::Main);
  registry.addEvent("sync-downloaded", bridge::EventTarget::Main);

  // Wraps an action that takes Engine*; e is null when the Service is gone or no engine was
  // started, so each action must handle null.
  auto withEngine = [weak](auto action) {
    return [weak, action](const Args& a, const CallContext&) {
      auto s = weak.lock();
      Engine* e = s ? s->engine() : nullptr;
      return action(e, a);
    };
  };
  registry.add(
      "sync_init", ThreadKind::Async, {{"device", ArgType::Text}},
      [weak](const Args& a, const CallContext&) {
        auto s = weak.lock();
        if (!s) return CommandResult::fail(QStringLiteral("A sincronização não está disponível."));
        // Identifiers shorter than 8 characters after trimming, such as "x", are refused; the
        // untrimmed text is what init stores.
        if (a.text("device").trimmed().size() < 8)
          return CommandResult::fail(QStringLiteral("Identificador de dispositivo inválido."));
        return CommandResult::ok(s->init(a.text("device")));
      },
      mainOnly);
  registry.add(
      "sync_account_changed", ThreadKind::Async, {},
      [weak](const Args&, const CallContext&) {
        auto s = weak.lock();
        // With the Service gone, both state commands still succeed, answering an empty State with
        // configured false.
        return s ? CommandResult::ok(s->accountChanged()) : CommandResult::ok(stateJson({}, false));
      },
      mainOnly);
  registry.add(
      "sync_state", ThreadKind::Main, {},
      [weak](const Args&, const CallContext&) {
        auto s = weak.lock();
        return s ? CommandResult::ok(s->state()) : CommandResult::ok(stateJson({}, false));
      },
      mainOnly);
  registry.add("sync_now", ThreadKind::Main, {}, withEngine([](Engine* e, const Args&) {
                 // Without an engine the request is a silent success.
                 if (e) e->requestPass();
                 return CommandResult::ok();
               }),
               mainOnly);
  registry.add("sync_choose", ThreadKind::Main, {{"mode", ArgType::Text}}, withEngine([](Engine* e, const Args& a) {
                 // Unknown text maps to Mode::none and is refused even when no engine exists; only
                 // a valid mode reaches the pass request.
                 const Mode mode = modeFromText(a.text("mode"));
                 if (mode == Mode::none)
                   return CommandResult::fail(QStringLiteral("Escolha “merge”, “drive” ou “local”."));
                 if (e) e->requestPass(mode);
                 return CommandResult::ok();
               }),
               mainOnly);
  registry.add("sync_device_name", ThreadKind::Async, {}, withEngine([](Engine* e, const Args&) {
                 // With no engine a fixed default name is returned instead of a failure.
                 return CommandResult::ok(e ? e->deviceName() : QStringLiteral("Este PC"));
               }),
               mainOnly);
  registry.add("sync_set_device_name", ThreadKind::Async, {{"name", ArgType::Text}},
               withEngine([](Engine* e, const Args& a) {
                 // The blank-name check comes before the engine check, so blank input gets the
                 // same message whether sync is on or off.
                 if (a.text("name").trimmed().isEmpty())
                   return CommandResult::fail(QStringLiteral("Digite um nome para este PC."));
                 if (!e) return CommandResult::fail(QStringLiteral("A sincronização está desligada."));
                 if (!e->setDeviceName(a.text("name")))
                   return CommandResult::fail(QStringLiteral("Não foi possível salvar o nome deste PC."));
                 // A saved name triggers a pass so it reaches the other devices.
                 e->requestPass();
                 return CommandResult::ok();
               }),
               mainOnly);
  registry.add("sync_ensure_file", ThreadKind::Async, {{"rel", ArgType::Text}},
               withEngine([](Engine* e, const Args& a) {
                 // With no engine it answers true without checking anything.
                 return CommandResult::ok(e ? e->ensureLocalFile(a.text("rel")) : true);
               }),
               mainOnly);
  registry.add("sync_quit_pass", ThreadKind::Async, {}, withEngine([](Engine* e, const Args&) {
                 // Blocks its async worker for up to kQuitLimit while a pass runs; with no engine
                 // it answers true at once.
                 return CommandResult::ok(e ? e->passAndWait(kQuitLimit) : true);
               }),
               mainOnly);
  registry.add(
      "sync_flush_done", ThreadKind::Main, {},
      [weak](const Args&, const CallContext&) {
        // Only bumps the counter that a waiting flush watches; a call after the Service is gone
        // still succeeds.
        if (auto s = weak.lock()) s->flushDone();
        return CommandResult::ok();
      },
      mainOnly);
  return service;
}

}  // namespace nuvra::sync
