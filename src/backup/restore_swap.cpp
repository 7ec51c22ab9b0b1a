// The swap at start. Every step is a rename or a whole-file write, recorded by a journal
// written before the first rename, so whatever step a crash interrupts, the next start
// finishes the same swap:
//
//   1. journal "nuvra.db.restore-swap" written: the set-aside name A
//   2-5. nuvra.db, -wal, -shm, -journal renamed to A.db, A.db-wal, …  (those that exist)
//   6. nuvra.db.restore renamed to nuvra.db
//   7. marker written
//   8. journal removed
//
// With the journal there and the staged copy still there, the steps are run again from the
// start, each skipping what is already done; with the staged copy gone and nuvra.db there,
// step 6 was done and only 7 and 8 remain. The old database keeps its companions under the
// same new name, so SQLite opens it whole from there too.
#include "backup.h"

#include "durable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace nuvra::backup {

namespace {

const QString kSetAsidePrefix = QStringLiteral("nuvra-antes-da-restauracao-");
const char* const kCompanions[] = {"", "-wal", "-shm", "-journal"};

QString readJournal(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QString base = QString::fromUtf8(file.read(200)).trimmed();
  static const QRegularExpression kBase(QStringLiteral("^nuvra-antes-da-restauracao-\\d{1,19}$"));
  return kBase.match(base).hasMatch() ? base : QString();
}

// A set-aside name no earlier restore used: two restores in one second must not meet.
QString freeBase(const QString& dataDir, qint64 seconds) {
  for (qint64 s = seconds;; ++s) {
    const QString base = kSetAsidePrefix + QString::number(s);
    bool taken = false;
    for (const char* companion : kCompanions)
      taken = taken || QFileInfo::exists(dataFile(dataDir, base + QStringLiteral(".db") + QLatin1String(companion)));
    if (!taken) return base;
  }
}

}  // namespace

SwapResult applyStagedRestore(const QString& dataDir, qint64 nowSeconds, int stopAfter) {
  SwapResult result;
  const QString database = dataFile(dataDir, QStringLiteral("nuvra.db"));
  const QString staged = dataFile(dataDir, QStringLiteral("nuvra.db.restore"));
  const QString journal = dataFile(dataDir, QStringLiteral("nuvra.db.restore-swap"));
  const QString marker = dataFile(dataDir, QStringLiteral("nuvra.db.restored"));
  // Leftovers of writes a crash cut short; their real files were never replaced.
  QFile::remove(journal + QStringLiteral(".tmp"));
  QFile::remove(marker + QStringLiteral(".tmp"));
  QFile::remove(staged + QStringLiteral(".part"));

  QString base = readJournal(journal);
  const bool stagedThere = QFileInfo::exists(staged);
  if (base.isEmpty() && !stagedThere) {
    QFile::remove(journal);  // unreadable and with nothing to finish
    return result;
  }
  if (stopAfter == 0) return result;
  int step = 0;  // steps done
  auto stop = [&] { return stopAfter >= 0 && ++step >= stopAfter; };

  // A journal whose set-aside name is taken while the database is still in place belongs
  // to a swap that finished before this copy was staged: this swap needs a name of its own.
  if (!base.isEmpty() && stagedThere && QFileInfo::exists(database) &&
      QFileInfo::exists(dataFile(dataDir, base + QStringLiteral(".db"))))
    base.clear();
  if (base.isEmpty()) {
    base = freeBase(dataDir, nowSeconds);
    if (QString error = writeWhole(journal, base.toUtf8()); !error.isEmpty()) {
      result.error = QStringLiteral("Não foi possível começar a restauração: ") + error;
      return result;
    }
  }
  if (stop()) return result;
  const QString setAside = dataFile(dataDir, base + QStringLiteral(".db"));

  if (stagedThere) {
    for (const char* companion : kCompanions) {
      const QString from = database + QLatin1String(companion);
      const QString to = setAside + QLatin1String(companion);
      if (QFileInfo::exists(from) || QFileInfo(from).isSymLink()) {
        if (QString error = durableRename(from, to, false); !error.isEmpty()) {
          // Nothing is lost: the journal stays, and the next start goes on from here.
          result.error = QStringLiteral("Não foi possível guardar o banco atual: ") + error;
          return result;
        }
      }
      if (stop()) return result;
    }
    if (QString error = durableRename(staged, database, false); !error.isEmpty()) {
      // The copy cannot take the database's place: everything goes back where it was, the
      // copy stays staged, and nothing says a restore happened.
      for (const char* companion : kCompanions) {
        const QString moved = setAside + QLatin1String(companion);
        if (QFileInfo::exists(moved)) durableRename(moved, database + QLatin1String(companion), false);
      }
      QFile::remove(journal);
      result.error = QStringLiteral("Não foi possível colocar o backup no lugar do banco: ") + error;
      return result;
    }
  } else if (!QFileInfo::exists(database)) {
    // Neither the copy nor a database: whatever removed them, the old database comes back.
    for (const char* companion : kCompanions) {
      const QString moved = setAside + QLatin1String(companion);
      if (QFileInfo::exists(moved)) durableRename(moved, database + QLatin1String(companion), false);
    }
    QFile::remove(journal);
    return result;
  } else {
    step = 5;  // the renames were done before the interruption
  }
  if (stop()) return result;

  writeWhole(marker, QByteArrayLiteral("1"));
  result.swapped = true;
  if (QFileInfo::exists(setAside)) result.setAside = QFileInfo(setAside).fileName();
  if (stop()) return result;
  QFile::remove(journal);
  syncPath(dataDir);
  return result;
}

}  // namespace nuvra::backup
