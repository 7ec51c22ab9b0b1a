#include "backup.h"
#include "backup_test_files.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace nuvra::backup;
using namespace nuvra::backup::test;

namespace {

constexpr qint64 kStagedAt = 1700000000;
const QString kSetAside = "nuvra-antes-da-restauracao-1700000000.db";

class RestoreSwapTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString file(const QString& name) const { return dir.filePath(name); }

  // The app's database as a crash leaves it: rows that only its write-ahead log holds.
  void makeLiveDatabaseWithLog() {
    QTemporaryDir scratch;
    const QString db = scratch.filePath("nuvra.db");
    makeDatabase(db, "antigo", 12, true);
    sqlite3* conn = open(db);
    run(conn, "PRAGMA wal_autocheckpoint = 0");
    run(conn, "INSERT INTO marks VALUES ('antigo-no-log')");
    for (const char* suffix : {"", "-wal", "-shm"})
      ASSERT_TRUE(QFile::copy(db + suffix, file(QString("nuvra.db") + suffix)));
    sqlite3_close(conn);
    ASSERT_GT(QFileInfo(file("nuvra.db-wal")).size(), 0);
  }
  void stage() { makeDatabase(file("nuvra.db.restore"), "restaurado"); }
};

// A power cut after each step of the swap; the next start must finish it.
TEST_F(RestoreSwapTest, EveryInterruptedSwapIsFinishedAtTheNextStartWithBothDatabasesWhole) {
  const int kSteps = 8;
  for (int stopAfter = 0; stopAfter <= kSteps; ++stopAfter) {
    SCOPED_TRACE("interrompida depois do passo " + std::to_string(stopAfter));
    ASSERT_TRUE(QDir(dir.path()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    makeLiveDatabaseWithLog();
    stage();
    applyStagedRestore(dir.path(), kStagedAt, stopAfter);

    // The next start comes later: once begun, the swap keeps the set-aside name it began with.
    const SwapResult next = applyStagedRestore(dir.path(), kStagedAt + 3600);
    const QString setAside =
        stopAfter == 0 ? "nuvra-antes-da-restauracao-1700003600.db" : "nuvra-antes-da-restauracao-1700000000.db";
    EXPECT_TRUE(next.swapped || stopAfter == kSteps);
    // Nothing half-done is left, and the old database's log went along with it.
    QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    left.removeAll("nuvra.db");
    left.removeAll("nuvra.db.restored");
    EXPECT_EQ(left, QStringList({setAside, setAside + "-shm", setAside + "-wal"}));
    EXPECT_FALSE(QFile::exists(file("nuvra.db-wal")));
    EXPECT_FALSE(QFile::exists(file("nuvra.db-shm")));
    EXPECT_EQ(marksOf(file("nuvra.db")), "restaurado");
    EXPECT_EQ(marksOf(file(setAside)), "antigo+antigo-no-log");
    EXPECT_EQ(readBytes(file("nuvra.db.restored")), "1");
  }
}

TEST_F(RestoreSwapTest, AFullSwapKeepsTheOldDatabaseWithItsLogAndLeavesTheMarkerOnce) {
  makeLiveDatabaseWithLog();
  stage();
  const SwapResult swap = applyStagedRestore(dir.path(), kStagedAt);
  EXPECT_TRUE(swap.swapped);
  EXPECT_EQ(swap.setAside, kSetAside);
  EXPECT_TRUE(QFile::exists(file(kSetAside + "-wal")));
  EXPECT_EQ(marksOf(file("nuvra.db")), "restaurado");
  EXPECT_EQ(marksOf(file(kSetAside)), "antigo+antigo-no-log");

  EXPECT_TRUE(takeRestoreMarker(dir.path()));
  EXPECT_FALSE(takeRestoreMarker(dir.path()));
  // A start without a staged copy changes nothing.
  EXPECT_FALSE(applyStagedRestore(dir.path(), kStagedAt + 10).swapped);
  EXPECT_EQ(marksOf(file("nuvra.db")), "restaurado");
  EXPECT_FALSE(takeRestoreMarker(dir.path()));
}

TEST_F(RestoreSwapTest, SetAsideNamesNeverMeet) {
  // Two restores in one second, the second after a swap whose journal outlived it.
  makeDatabase(file("nuvra.db"), "primeiro");
  stage();
  ASSERT_TRUE(applyStagedRestore(dir.path(), kStagedAt).swapped);
  writeBytes(file("nuvra.db.restore-swap"), "nuvra-antes-da-restauracao-1700000000");
  makeDatabase(file("nuvra.db.restore"), "segundo");
  const SwapResult second = applyStagedRestore(dir.path(), kStagedAt);
  EXPECT_TRUE(second.swapped);
  EXPECT_EQ(second.setAside, "nuvra-antes-da-restauracao-1700000001.db");
  EXPECT_EQ(marksOf(file(kSetAside)), "primeiro");
  EXPECT_EQ(marksOf(file(second.setAside)), "restaurado");
  EXPECT_EQ(marksOf(file("nuvra.db")), "segundo");
}

TEST_F(RestoreSwapTest, AFirstStartWithOnlyTheStagedCopyMakesItTheDatabase) {
  stage();
  writeBytes(file("nuvra.db.restore.part"), "uma cópia que a queda de energia cortou");
  const SwapResult swap = applyStagedRestore(dir.path(), kStagedAt);
  EXPECT_TRUE(swap.swapped);
  EXPECT_TRUE(swap.setAside.isEmpty());
  EXPECT_EQ(marksOf(file("nuvra.db")), "restaurado");
  EXPECT_FALSE(QFile::exists(file("nuvra.db.restore.part")));
}

TEST_F(RestoreSwapTest, AJournalWithNothingToFinishGivesTheOldDatabaseBack) {
  // The staged copy and the database both gone after the database was moved aside.
  makeDatabase(file(kSetAside), "antigo");
  writeBytes(file("nuvra.db.restore-swap"), "nuvra-antes-da-restauracao-1700000000");
  EXPECT_FALSE(applyStagedRestore(dir.path(), kStagedAt).swapped);
  EXPECT_EQ(marksOf(file("nuvra.db")), "antigo");
  EXPECT_FALSE(QFile::exists(file("nuvra.db.restore-swap")));
  EXPECT_FALSE(QFile::exists(file("nuvra.db.restored")));
}

}  // namespace
