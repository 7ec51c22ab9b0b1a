/*
 * Registers the database and identity commands on a bridge registry, each bound to the one
 * SqlService or to the data directory, and each given the "main" list. The Serial commands pass
 * the service's executor, so their handlers run on the connection's thread in posting order, as
 * the service's operations require. report_sums is Async and reaches the file through
 * readSnapshot, on the calling thread. The two sync commands are Main and never touch the
 * connection.
 */
#include "db.h"

#include "../platform/platform.h"

namespace nuvra::db {

using bridge::Args;
using bridge::ArgSpec;
using bridge::ArgType;
using bridge::CallContext;
using bridge::CommandResult;
using bridge::ThreadKind;

void registerCommands(bridge::CommandRegistry& registry, SqlService& service, const QString& dataDir) {
  const QStringList mainOnly{QStringLiteral("main")};
  const auto serial = service.executor();
  // The handlers keep this raw pointer, so the service must outlive every command registered here.
  SqlService* sql = &service;

  registry.add(
      "db_load", ThreadKind::Serial, {{"connection", ArgType::Text}},
      [sql](const Args& a, const CallContext&) { return sql->load(a.text("connection")); }, mainOnly, serial);
  registry.add(
      "db_execute", ThreadKind::Serial, {{"sql", ArgType::Text}, {"params", ArgType::Array, true}},
      [sql](const Args& a, const CallContext&) { return sql->execute(a.text("sql"), a.array("params")); }, mainOnly,
      serial);
  registry.add(
      "db_execute_batch", ThreadKind::Serial, {{"jobs", ArgType::Array}},
      [sql](const Args& a, const CallContext&) { return sql->executeBatch(a.array("jobs")); }, mainOnly, serial);
  // ctx.part lets select send a long answer in pieces as it reads it.
  registry.add(
      "db_select", ThreadKind::Serial, {{"sql", ArgType::Text}, {"params", ArgType::Array, true}},
      [sql](const Args& a, const CallContext& ctx) { return sql->select(a.text("sql"), a.array("params"), ctx.part); },
      mainOnly, serial);
  registry.add(
      "report_sums", ThreadKind::Async,
      {{"start", ArgType::Number}, {"clientId", ArgType::Text, true}, {"spans", ArgType::Array}},
      [sql](const Args& a, const CallContext&) {
        // Rebuilds the object reportSums reads. clientId is copied only when sent; without it
        // reportSums sees no string and sums every task.
        QJsonObject args{{"start", a.value("start")}, {"spans", a.value("spans")}};
        if (a.has("clientId")) args.insert("clientId", a.value("clientId"));
        // readSnapshot opens its own read-only connection, so these seconds-long sums do not hold
        // back the writes queued on the serial executor.
        return sql->readSnapshot([&](sqlite3* db) { return reportSums(db, args); });
      },
      mainOnly);
  registry.add(
      "db_close", ThreadKind::Serial, {}, [sql](const Args&, const CallContext&) { return sql->close(); }, mainOnly,
      serial);

  registry.add(
      "sync_device_id", ThreadKind::Main, {}, [dataDir](const Args&, const CallContext&) { return deviceId(dataDir); },
      mainOnly);
  registry.add(
      "sync_computer_name", ThreadKind::Main, {},
      [](const Args&, const CallContext&) { return CommandResult::ok(platform::computerName()); }, mainOnly);
}

}  // namespace nuvra::db
