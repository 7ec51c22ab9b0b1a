// The sync engine: passes that send this computer's pending changes, receive and merge the
// other computers' changes, keep attachment copies on the remote, compact this computer's
// history and write its manifest. It runs on a thread of its own; every step that reads or
// changes the change log, the cursors or the file registry is one exclusive job on the SQL
// service's thread (SqlService::runExclusive), so the page's queued writes wait behind it
// and never interleave with it. Network calls are made outside those jobs.
#pragma once

#include "merge.h"
#include "remote.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace nuvra::db {
class SqlService;
}

namespace nuvra::sync {

// How a first sync joins this computer's data with what is already on the remote.
enum class Mode { none, merge, drive, local };

Mode modeFromText(const QString& text);  // "merge", "drive", "local"; anything else none

struct Device {
  QString id;
  QString name;
  qint64 lastSync = 0;
  QString version;
  QString runningTaskId;  // empty when none
  bool self = false;
};

// What the page shows.
struct State {
  QString status = QStringLiteral("off");  // off, idle, syncing, offline, error, auth, choice
  QString progress;                        // empty when none
  qint64 lastSync = 0;
  QString lastError;
  int pending = 0;
  int pendingFiles = 0;
  QList<Device> devices;
  QStringList choice;  // the other computers' names while a first-sync decision waits
  bool hasChoice = false;
};

struct Options {
  QString version;
  // Milliseconds since the Unix epoch.
  std::function<qint64()> now;
  // The forced backup before a first sync; empty on success. A failure stops the pass: a
  // first sync may replace this computer's data.
  std::function<QString()> backupBeforeFirstSync;
  // The daily backup, run at every linked pass; its failure is ignored.
  std::function<void()> dailyBackup;
  // Asks the page to write its debounced editor saves now, and waits (with a time limit).
  std::function<void()> flushEditors;
  // The task whose timer runs on this computer, or empty.
  std::function<QString()> runningTaskId;
  // The attachment being recorded right now (never uploaded half-written).
  std::function<bool(const QString& rel)> isRecording;
  // Notes for the error log and console ("sync: não baixou …").
  std::function<void(const QString&)> log;

  int claimLimit = 20000;
  int compactAfterChunks = 60;
  std::chrono::milliseconds uploadBudget{90000};
  qint64 settledFileMs = 30000;  // files changed more recently than this wait for a later pass
  std::chrono::milliseconds interval{180000};
};

enum class PassOutcome { completed, choice, failed };

class Engine {
 public:
  // `dataDir` holds the attachments folder; `device` is this computer's identifier.
  Engine(db::SqlService& sql, Remote& remote, QString dataDir, QString device, Options options);
  ~Engine();  // stops the thread
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // One pass on the calling thread (tests; the thread below uses the same). Never two at once.
  PassOutcome runPass(Mode mode = Mode::none);

  // The engine's thread: passes on request (single flight: a request during a pass runs one
  // more after it) and every `interval` while connected and not waiting for the user.
  void start();
  void stop();
  // Marks the account connected or not (off: no passes).
  void setConnected(bool connected);
  void requestPass(Mode mode = Mode::none);
  // Requests a pass and waits for the passes to finish, at most `limit` (the pass at quit).
  bool passAndWait(std::chrono::milliseconds limit);

  // Makes sure an attachment exists here, downloading it on demand. Safe from any thread.
  bool ensureLocalFile(const QString& rel);
  // Forgets that `rel` is present (it was deleted or renamed).
  void forgetLocalFile(const QString& rel);

  State state() const;
  // Called on the engine's thread whenever the state changes.
  void onState(std::function<void(const State&)> listener);
  // Called after a pass changed tables, with their names.
  void onChanged(std::function<void(const QStringList& tables)> listener);
  // Called with a path after a download.
  void onDownloaded(std::function<void(const QString& rel)> listener);

  // The display name of this computer (setting sync.deviceName, "Este PC" by default).
  QString deviceName();
  // Stores a non-blank trimmed name; false when it is blank.
  bool setDeviceName(const QString& name);

  // Error classes: "offline", "auth" or "error"; and the text without its class prefix, cut.
  static QString errorClass(const QString& message);
  static QString errorText(const QString& message);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace nuvra::sync
