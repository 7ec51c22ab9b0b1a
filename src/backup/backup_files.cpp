/*
 * Carries out the backup library's file work: where a chosen path really lands, which targets are
 * refused, and whether a file is a usable backup. Paths are reduced to a canonical folder plus a
 * file name (links followed), so the live database and its companions are recognised however they
 * are named. A candidate backup must pass three tests in order: its 100-byte header must begin
 * with SQLite's magic, the file must pass a quick check opened immutable and read-only, and it
 * must have the core tables when its version is above 0. A restore first copies to a `.part` file
 * and syncs it. The copy is then checked and only then renamed to the staged name.
 */
#include "backup.h"

#include "durable.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace nuvra::backup {

using bridge::CommandResult;

const QStringList kCoreTables{QStringLiteral("settings"),     QStringLiteral("clients"),
                              QStringLiteral("projects"),     QStringLiteral("statuses"),
                              QStringLiteral("tasks"),        QStringLiteral("time_sessions"),
                              QStringLiteral("time_segments")};

namespace {

const QString kNotABackup = QStringLiteral("Esse arquivo não é um backup do Nuvra.");
const QString kForeignDatabase = QStringLiteral("Esse arquivo é um banco SQLite, mas não é um backup do Nuvra.");
const QString kNewer = QStringLiteral(
    "Esse backup foi feito numa versão mais nova do Nuvra. Atualize o Nuvra neste computador antes de restaurar.");
const QString kDamaged =
    QStringLiteral("Esse backup está danificado: o SQLite encontrou erros nele. Escolha outro arquivo de backup.");
const QString kLiveDatabase = QStringLiteral(
    "Esse é o banco de dados que o Nuvra está usando agora, não um backup. Escolha um arquivo de backup.");
// SQLite's file header is 100 bytes; the schema version is read from inside it.
constexpr qint64 kHeaderSize = 100;
// All 16 bytes, the final zero included, must match the start of the header.
constexpr char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
const QString kAutoPrefix = QStringLiteral("nuvra-auto-");

// Where a file at `path` really is: symbolic links followed and the folder in canonical
// form, so that neither ".." nor a link can disguise one of our files. The file itself
// may not exist.
QString landingPath(const QString& path) {
  QFileInfo info(path);
  // Stops after 40 hops, so a cycle of links cannot loop forever.
  for (int hops = 0; info.isSymLink() && hops < 40; ++hops) info.setFile(info.symLinkTarget());
  // `canonicalFilePath` is empty when the folder does not exist; the cleaned absolute path is used
  // then.
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + '/' + info.fileName();
}

QString landingFolder(const QString& folder) {
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

// The database and what SQLite keeps beside it; their names never change.
bool isLiveDatabaseFile(const QString& landing, const QString& dataDir) {
  // Both sides go through `landingPath`, so a link to the database or a path with ".." still
  // matches.
  for (const char* name : {"nuvra.db", "nuvra.db-wal", "nuvra.db-shm", "nuvra.db-journal"})
    if (landing == landingPath(dataFile(dataDir, QLatin1String(name)))) return true;
  return false;
}

// SQLite stores its header integers big-endian.
quint32 bigEndian32(const char* p) {
  return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) | (quint32(quint8(p[2])) << 8) |
         quint32(quint8(p[3]));
}

// Opens `path` read-only and as immutable: SQLite then reads the file alone, never a
// "-wal" that may lie beside it, exactly as the file a restore copies.
sqlite3* openReadOnly(const QString& path) {
  // `immutable=1` is a URI parameter, so the path is turned into a `file:` URL and opened with
  // `SQLITE_OPEN_URI`.
  const QByteArray uri =
      QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + QByteArrayLiteral("?immutable=1");
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // `sqlite3_open_v2` can hand back a handle even when it fails, and that handle must still be
    // closed.
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

// "ok" from PRAGMA quick_check; anything else, or a file SQLite cannot read, is damage.
bool passesQuickCheck(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  // `(1)` stops after one error row; a clean file answers the single row "ok".
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr) != SQLITE_OK) return false;
  // A null text becomes an empty array, which does not equal "ok".
  bool ok = sqlite3_step(stmt) == SQLITE_ROW &&
            QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == "ok";
  sqlite3_finalize(stmt);
  return ok;
}

bool hasCoreTables(sqlite3* db) {
  QStringList found;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table'", -1, &stmt, nullptr) != SQLITE_OK)
    return false;
  while (sqlite3_step(stmt) == SQLITE_ROW)
    found << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  // Extra tables are allowed; only the absence of a core table refuses the file.
  return std::all_of(kCoreTables.begin(), kCoreTables.end(), [&](const QString& t) { return found.contains(t); });
}

}  // namespace

QString dataFile(const QString& dataDir, const QString& name) { return QDir(dataDir).filePath(name); }
QString backupsFolder(const QString& dataDir) { return QDir(dataDir).filePath(QStringLiteral("backups")); }

QString refusedTarget(const QString& path, const QString& dataDir) {
  // A relative or empty path is refused before any other test.
  if (path.isEmpty() || !QDir::isAbsolutePath(path)) return QStringLiteral("o caminho “%1” não é completo.").arg(path);
  const QString landing = landingPath(path);
  const QString name = QFileInfo(landing).fileName();
  // Without a data folder there is nothing of ours to protect, so any absolute path is accepted.
  if (dataDir.isEmpty()) return {};
  // Inside the data folder, any name beginning with "nuvra.db" (`.restore`, `.restore.part`,
  // `.restored` and so on) or with the set-aside prefix is ours. The live files count wherever a
  // link leads.
  const bool ours =
      isLiveDatabaseFile(landing, dataDir) ||
      (QFileInfo(landing).absolutePath() == landingFolder(dataDir) &&
       (name.startsWith(QLatin1String("nuvra.db")) || name.startsWith(QLatin1String("nuvra-antes-da-restauracao-"))));
  if (ours) return QStringLiteral("“%1” faz parte dos dados do Nuvra. Escolha outro nome ou outra pasta.").arg(name);
  // Only files directly in the backups folder are refused: "backups/x.sqlite" is,
  // "backups/sub/x.sqlite" is not.
  if (QFileInfo(landing).absolutePath() == landingFolder(backupsFolder(dataDir)))
    return QStringLiteral(
               "“%1” fica na pasta dos backups automáticos, que o Nuvra organiza sozinho. Escolha outra pasta.")
        .arg(name);
  return {};
}

CommandResult prepareBackupTarget(const QString& path, const QString& dataDir) {
  if (const QString why = refusedTarget(path, dataDir); !why.isEmpty())
    return CommandResult::fail(QStringLiteral("Não foi possível substituir o arquivo: ") + why);
  QFile file(path);
  const QFileInfo info(path);
  // `isSymLink` also catches a link whose target is gone, which `exists` reports as false;
  // removing it deletes the link itself.
  if (info.exists() || info.isSymLink()) {
    if (info.isDir())
      return CommandResult::fail(
          QStringLiteral("Não foi possível substituir o arquivo: “%1” é uma pasta.").arg(info.fileName()));
    if (!file.remove())
      return CommandResult::fail(QStringLiteral("Não foi possível substituir o arquivo: ") + file.errorString());
  }
  return CommandResult::ok();
}

CommandResult checkBackup(const QString& path, const QString& dataDir, std::optional<int> newest) {
  // The live database is refused from its path alone, before it is opened.
  if (!dataDir.isEmpty() && isLiveDatabaseFile(landingPath(path), dataDir)) return CommandResult::fail(kLiveDatabase);
  QFile file(path);
  if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
    const QString why = QFileInfo(path).isDir() ? QStringLiteral("é uma pasta.") : file.errorString();
    return CommandResult::fail(QStringLiteral("Não foi possível abrir o arquivo: ") + why);
  }
  // A file shorter than 100 bytes fails the size test below.
  const QByteArray header = file.read(kHeaderSize);
  file.close();
  if (header.size() < kHeaderSize || !header.startsWith(QByteArray(kSqliteHeader, sizeof kSqliteHeader)))
    return CommandResult::fail(kNotABackup);
  const quint32 version = bigEndian32(header.constData() + 60);

  sqlite3* db = openReadOnly(path);
  if (!db) return CommandResult::fail(kDamaged);
  const bool whole = passesQuickCheck(db);
  // Version 0 skips the table query.
  const bool ours = version == 0 || hasCoreTables(db);
  sqlite3_close(db);
  // Damage is reported before any other refusal, because a damaged file's tables are not trusted.
  if (!whole) return CommandResult::fail(kDamaged);
  // Version 0 is a fresh SQLite file: answered as it is, for the caller's own words.
  if (version == 0) return CommandResult::ok(0);
  if (!ours) return CommandResult::fail(kForeignDatabase);
  // Compared as 64-bit numbers because the header field is unsigned 32-bit. For example, version
  // 13 with `newest` 12 is refused as newer.
  if (newest && qint64(version) > *newest) return CommandResult::fail(kNewer);
  return CommandResult::ok(double(version));
}

CommandResult stageRestore(const QString& path, const QString& dataDir, std::optional<int> newest) {
  const QString staged = dataFile(dataDir, QStringLiteral("nuvra.db.restore"));
  const QString partial = staged + QStringLiteral(".part");
  // Every failure after the copy starts deletes the `.part` file, so no half copy stays behind.
  auto fail = [&](const QString& why) {
    QFile::remove(partial);
    return CommandResult::fail(QStringLiteral("Não foi possível copiar o backup: ") + why);
  };
  if (dataDir.isEmpty()) return fail(QStringLiteral("a pasta de dados não existe."));
  if (!dataDir.isEmpty() && isLiveDatabaseFile(landingPath(path), dataDir)) return CommandResult::fail(kLiveDatabase);
  // A `.part` left by an interrupted attempt is removed first, because `QFile::copy` does not
  // overwrite an existing file.
  QFile::remove(partial);
  QFile source(path);
  if (!source.copy(partial)) return fail(source.errorString());
  // The copy must be on the disk before it is checked; a failed sync is reported as the copy not
  // reaching the disk.
  if (!syncPath(partial)) return fail(QStringLiteral("a cópia não pôde ser gravada no disco."));
  // What is checked is the copy that will be put in place, not the file it came from.
  CommandResult checked = checkBackup(partial, dataDir, newest);
  if (!checked.isOk()) {
    QFile::remove(partial);
    return checked;
  }
  // `checkBackup` answers version 0 as a success, but a restore needs the app's tables, so it is
  // refused here.
  if (checked.value().toInt() == 0) {
    QFile::remove(partial);
    return CommandResult::fail(kForeignDatabase);
  }
  // The staged name only ever names a copy that was synced and checked.
  if (QString error = durableRename(partial, staged, true); !error.isEmpty()) return fail(error);
  return CommandResult::ok();
}

bool takeRestoreMarker(const QString& dataDir) {
  if (dataDir.isEmpty()) return false;
  // `QFile::remove` is true only when a file was there and is gone, so one call both reads and
  // clears the marker.
  return QFile::remove(dataFile(dataDir, QStringLiteral("nuvra.db.restored")));
}

CommandResult autoBackupPath(const QString& name, const QString& dataDir) {
  // No separators, drive colons or ".." are allowed, so the name cannot leave the backups folder;
  // "../x" is refused.
  if (name.isEmpty() || name.contains('/') || name.contains('\\') || name.contains(':') ||
      name.contains(QLatin1String("..")))
    return CommandResult::fail(QStringLiteral("Nome de backup inválido."));
  if (dataDir.isEmpty()) return CommandResult::fail(QStringLiteral("A pasta de dados do Nuvra não existe."));
  const QString folder = backupsFolder(dataDir);
  if (!QDir().mkpath(folder))
    return CommandResult::fail(QStringLiteral("Não foi possível criar a pasta dos backups: %1").arg(folder));
  const QString path = QDir(folder).filePath(name);
  QFile file(path);
  if (QFileInfo(path).isDir())
    return CommandResult::fail(QStringLiteral("Não foi possível substituir o backup: “%1” é uma pasta.").arg(name));
  // An old backup or a dangling link of that name is removed, so the returned path is free.
  if ((file.exists() || QFileInfo(path).isSymLink()) && !file.remove())
    return CommandResult::fail(QStringLiteral("Não foi possível substituir o backup: ") + file.errorString());
  return CommandResult::ok(path);
}

QStringList autoBackupPrune(qint64 keep, const QString& dataDir) {
  if (dataDir.isEmpty()) return {};
  const QString folder = backupsFolder(dataDir);
  QDir().mkpath(folder);
  // Only files with the automatic prefix are considered, hidden ones included; manual copies are
  // never touched.
  QStringList names = QDir(folder).entryList({kAutoPrefix + '*'}, QDir::Files | QDir::Hidden, QDir::NoSort);
  // Named by day and time: the newest sort last.
  std::sort(names.begin(), names.end(), std::greater<>());
  // With the names sorted from largest to smallest, everything from index `keep` onward is
  // deleted. For example, with `keep` 2 and three names, the smallest goes. A negative `keep`
  // counts as 0 and removes all of them.
  for (qsizetype i = std::max<qint64>(keep, 0); i < names.size(); ++i) QFile::remove(QDir(folder).filePath(names[i]));
  return names.mid(0, std::max<qint64>(keep, 0));
}

}  // namespace nuvra::backup
