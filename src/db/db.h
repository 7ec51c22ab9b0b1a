// The SQL service: the one SQLite connection of the process, on its own thread, reached by
// the main document through bridge commands; and the computer's identity for replication.
//
// The documents send their own SQL; values always travel as bound parameters ($1, $2, …),
// never spliced into the text. Needs only Qt Core and SQLite.
#pragma once

#include "../bridge/bridge.h"

#include <QJsonArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

struct sqlite3;

namespace nuvra::db {

// One connection to a database file in the data directory. Every operation runs on the
// service's own thread, in the order it was posted, so statements sent by one document
// reach SQLite in the order they were sent whatever thread the callers are on.
class SqlService {
 public:
  explicit SqlService(QString dataDir);
  ~SqlService();  // runs what was already posted, then closes the connection
  SqlService(const SqlService&) = delete;
  SqlService& operator=(const SqlService&) = delete;

  // Runs `task` on the connection's thread after everything posted before it.
  void post(std::function<void()> task);
  bridge::Executor executor();

  // The operations below touch the connection: call them only from posted tasks (the
  // commands registered by registerCommands do).

  // Opens "sqlite:<file name>" in the data directory (WAL, foreign keys, busy timeout).
  // Loading the file that is already open does nothing; while one is open, another file is
  // refused. The page's SQL may not reach other files (ATTACH, VACUUM INTO), unlock the
  // schema or load extensions.
  bridge::CommandResult load(const QString& connection);
  // Runs the statements of `sql`; answers {rowsAffected, lastInsertId} of the last one. A
  // transaction the text leaves open is rolled back, and the call fails.
  bridge::CommandResult execute(const QString& sql, const QJsonArray& params);
  // Runs the write queue's jobs, each a list of {sql, params}, in order and in one
  // transaction. A failing statement ends its own job only; answers the failures as
  // [{job, statement, error}] (empty when everything was written).
  bridge::CommandResult executeBatch(const QJsonArray& jobs);
  // Answers the rows in blocks, one per statement: {columns, rows} (row_writer.h). Given
  // `part`, a long answer goes out in parts of some 64 KB as it is read, each a
  // list of blocks of its own, so the page parses one while the next is being read.
  bridge::CommandResult select(const QString& sql, const QJsonArray& params,
                               const std::function<void(const QString&)>& part = {});
  bridge::CommandResult close();
  // Runs `read` on a read-only connection of its own to the open file, in one snapshot, on
  // the calling thread (fails when no file is open). For the native readers that sum years
  // of rows: they take seconds, and the writes queued meanwhile must not wait for them.
  // Safe from any thread.
  bridge::CommandResult readSnapshot(const std::function<bridge::CommandResult(sqlite3*)>& read);

  // Runs `job` with the open connection on the service's thread, after everything posted
  // before it, and waits for its answer: nothing else reaches the connection meanwhile, so
  // the page's queued writes wait behind it. This is how the sync engine holds the write
  // queue for a read-modify-write step. The job manages its own transaction; one it leaves
  // open is rolled back and the call fails. Fails without running `job` when no database is
  // open. Never call it from the service's own thread (it would wait for itself).
  bridge::CommandResult runExclusive(const std::function<bridge::CommandResult(sqlite3*)>& job);

  // Lets one VACUUM INTO write `file`, once: what the backup commands call after preparing
  // the file. Safe from any thread; takes effect before anything posted after it.
  void allowVacuumInto(const QString& file);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// The database commands (db_load, db_execute, db_execute_batch, db_select, db_close) on `service`'s thread,
// and the computer's identity (sync_device_id, sync_computer_name), all for the main
// window only: the island has no data access.
void registerCommands(bridge::CommandRegistry& registry, SqlService& service, const QString& dataDir);

// The reports' sums over a period, read straight from the tables (report_sums.cpp):
// `start` (ms), `clientId` (text or null: every task), `spans` [[from, to, offset], …] (the
// stretches of constant UTC offset of the page's zone, offset in ms). Answers
// {kinds: {active, support, away, idle}, work: [7 × 24], away: [7 × 24], flow: [{label,
// category, exe, appId, mainExe, ms, sessions, firstAt}, …]}: segment time by kind clipped at
// `start`; working and away time by local weekday (Monday first) and hour; and window-flow
// time grouped by what decides its category — label and stored category, and for rows stored
// without one also the executable and the task's program.
bridge::CommandResult reportSums(sqlite3* db, const QJsonObject& args);

// This computer's identifier for the change log, kept in "dispositivo.txt" in the data
// directory: an existing value of more than 7 characters is kept, otherwise 16 lower-case
// hexadecimal digits from `random` (the OS generator by default) are written there.
bridge::CommandResult deviceId(const QString& dataDir, const std::function<std::uint64_t()>& random = {});

}  // namespace nuvra::db
