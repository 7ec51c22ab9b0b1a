/*
 * Registers the backup library's commands on the bridge, each limited to the main window, each
 * capturing the data folder and a pointer to the SQL service. Preparing a target, or asking for an
 * automatic backup path, grants that exact path to the service for one VACUUM INTO. Checking and
 * staging read whole files, so they run asynchronously. Both pass the open database's user version
 * as the newest version they accept.
 */
#include "backup.h"

#include "../db/db.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

namespace nuvra::backup {

using bridge::Args;
using bridge::ArgType;
using bridge::CallContext;
using bridge::CommandResult;
using bridge::ThreadKind;

namespace {

// The schema version of the database this app has open: its migrations brought it there,
// so no backup above it can be understood. Unknown while nothing is open.
std::optional<int> openVersion(db::SqlService& sql) {
  CommandResult read = sql.readSnapshot([](sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    // The empty failure text is never shown; it only marks the version as unknown.
    return version < 0 ? CommandResult::fail(QString()) : CommandResult::ok(version);
  });
  if (!read.isOk()) return std::nullopt;
  return read.value().toInt();
}

// The desktop helpers answer an empty text on success.
CommandResult revealed(const QString& error) {
  return error.isEmpty() ? CommandResult::ok() : CommandResult::fail(error);
}

}  // namespace

void registerCommands(bridge::CommandRegistry& registry, db::SqlService& sql, const QString& dataDir, Reveal reveal) {
  const QStringList mainOnly{QStringLiteral("main")};
  // Every lambda captures this pointer by value, so `sql` must outlive the registered commands.
  db::SqlService* service = &sql;
  const QString database = dataFile(dataDir, QStringLiteral("nuvra.db"));
  auto noDataDir = [] { return CommandResult::fail(QStringLiteral("A pasta de dados do Nuvra não existe.")); };

  registry.add(
      "db_path", ThreadKind::Main, {},
      [=](const Args&, const CallContext&) { return dataDir.isEmpty() ? noDataDir() : CommandResult::ok(database); },
      mainOnly);
  registry.add(
      "reveal_db_folder", ThreadKind::Main, {},
      [=](const Args&, const CallContext&) {
        if (dataDir.isEmpty()) return noDataDir();
        // A missing helper counts as success rather than an error.
        return revealed(reveal.selectFile ? reveal.selectFile(database) : QString());
      },
      mainOnly);
  registry.add(
      "reveal_backups", ThreadKind::Main, {},
      [=](const Args&, const CallContext&) {
        if (dataDir.isEmpty()) return noDataDir();
        const QString folder = backupsFolder(dataDir);
        // The folder is created first so there is always something to open.
        if (!QDir().mkpath(folder))
          return CommandResult::fail(QStringLiteral("Não foi possível criar a pasta dos backups: %1").arg(folder));
        return revealed(reveal.openFolder ? reveal.openFolder(folder) : QString());
      },
      mainOnly);
  registry.add(
      "prepare_backup_target", ThreadKind::Main, {{"path", ArgType::Text}},
      [=](const Args& a, const CallContext&) {
        const QString path = a.text("path");
        CommandResult prepared = prepareBackupTarget(path, dataDir);
        // Only after every refusal has passed is the path, exactly as the caller sent it, granted.
        if (prepared.isOk()) service->allowVacuumInto(path);
        return prepared;
      },
      mainOnly);
  // Both read whole files (a quick check of a large database takes seconds): off the main thread.
  registry.add(
      "check_backup", ThreadKind::Async, {{"path", ArgType::Text}},
      [=](const Args& a, const CallContext&) { return checkBackup(a.text("path"), dataDir, openVersion(*service)); },
      mainOnly);
  registry.add(
      "stage_restore", ThreadKind::Async, {{"path", ArgType::Text}},
      [=](const Args& a, const CallContext&) { return stageRestore(a.text("path"), dataDir, openVersion(*service)); },
      mainOnly);
  registry.add(
      "take_restore_marker", ThreadKind::Main, {},
      [=](const Args&, const CallContext&) { return CommandResult::ok(takeRestoreMarker(dataDir)); }, mainOnly);
  registry.add(
      "auto_backup_path", ThreadKind::Main, {{"name", ArgType::Text}},
      [=](const Args& a, const CallContext&) {
        CommandResult path = autoBackupPath(a.text("name"), dataDir);
        // The grant is the full path inside the backups folder, not the bare name.
        if (path.isOk()) service->allowVacuumInto(path.value().toString());
        return path;
      },
      mainOnly);
  registry.add(
      "auto_backup_prune", ThreadKind::Main, {{"keep", ArgType::Integer}},
      [=](const Args& a, const CallContext&) {
        // Refused here, although `autoBackupPrune` would treat a negative count as 0 and delete
        // every automatic copy.
        if (a.integer("keep") < 0)
          return CommandResult::fail(QStringLiteral("O número de backups a manter não pode ser negativo."));
        // Answers the kept names as a JSON array.
        return CommandResult::ok(QJsonArray::fromStringList(autoBackupPrune(a.integer("keep"), dataDir)));
      },
      mainOnly);
}

}  // namespace nuvra::backup
