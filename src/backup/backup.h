// Copies of the database and putting a copy back.
//
// The copies themselves are made by SQLite ("VACUUM INTO", sent by the main document once
// its write queue is empty); this library only makes room for them, checks a chosen copy,
// stages it beside the database, and puts it in place at the next start, before anything
// opens the database. Files in the data directory:
//
//   nuvra.db (+ -wal, -shm, -journal)   the database and SQLite's companions
//   nuvra.db.restore                     a checked copy waiting for the next start
//   nuvra.db.restore-swap                the swap's journal: the name the old database goes to
//   nuvra.db.restored                    "1": a restore happened (taken by replication)
//   nuvra-antes-da-restauracao-<s>.db    a database a restore replaced, with its companions
//   backups/nuvra-auto-*.sqlite          the automatic copies
#pragma once

#include "../bridge/bridge.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace nuvra::db {
class SqlService;
}

namespace nuvra::backup {

// The tables every schema version of the app has had since its first: a file without one
// of them is somebody else's SQLite database.
extern const QStringList kCoreTables;

// What a database file in `dataDir` is called (name: "nuvra.db", "nuvra.db-wal", …).
QString dataFile(const QString& dataDir, const QString& name);
QString backupsFolder(const QString& dataDir);

// Why `path` may not be a backup's target, or empty when it may: it must be complete, and
// never a file of the database, of a restore, or of the backups folder (a manual copy
// would replace an automatic one). Symbolic links are followed.
QString refusedTarget(const QString& path, const QString& dataDir);

// prepare_backup_target: the refusals above, then the old file at `path` deleted.
bridge::CommandResult prepareBackupTarget(const QString& path, const QString& dataDir);

// check_backup: answers the file's schema version. The header must be SQLite's, the file
// must pass SQLite's quick check when opened read-only, and a version above 0 must come with
// the app's tables and be at most `newest` (when known). Version 0 is answered as it is:
// the caller words that refusal. The live database and its companions are refused.
bridge::CommandResult checkBackup(const QString& path, const QString& dataDir, std::optional<int> newest);

// stage_restore: a copy of `path` made beside the database as "nuvra.db.restore", checked
// like check_backup and only then put in place (an earlier staged copy replaced at once).
bridge::CommandResult stageRestore(const QString& path, const QString& dataDir, std::optional<int> newest);

// take_restore_marker: whether the marker was there; it is gone afterwards.
bool takeRestoreMarker(const QString& dataDir);

// auto_backup_path / auto_backup_prune.
bridge::CommandResult autoBackupPath(const QString& name, const QString& dataDir);
QStringList autoBackupPrune(qint64 keep, const QString& dataDir);

// The start-up step. Puts a staged copy in place as "nuvra.db", moving the database it
// replaces and its companions aside, and writes the marker; it also finishes a swap that a
// crash or power cut interrupted, so that the next start always finds a whole database
// (the restored one once its copy was staged, else the old one). `nowSeconds` names the
// set-aside copy. `stopAfter` (tests only) ends the sequence after that many steps, as a
// crash there would.
struct SwapResult {
  bool swapped = false;  // a restored database is in place (the marker was written)
  QString setAside;      // the old database's new file name, when there was one
  QString error;         // why a staged copy could not be put in place (it stays staged)
};
SwapResult applyStagedRestore(const QString& dataDir, qint64 nowSeconds, int stopAfter = -1);

// How the desktop shows a file or a folder; each answers an error text or an empty one.
// Windows: "explorer /select,<file>" and "explorer <folder>".
struct Reveal {
  std::function<QString(const QString& file)> selectFile;
  std::function<QString(const QString& folder)> openFolder;
};

// db_path, reveal_db_folder, prepare_backup_target, check_backup, stage_restore,
// take_restore_marker, auto_backup_path, auto_backup_prune, reveal_backups; main window only.
// A prepared target is granted to `sql` for one VACUUM INTO.
void registerCommands(bridge::CommandRegistry& registry, db::SqlService& sql, const QString& dataDir, Reveal reveal);

}  // namespace nuvra::backup
