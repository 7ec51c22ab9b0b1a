/*
 * Drives the backup commands through a CommandRegistry as a window would, on a temporary data
 * directory holding the app's database and a separate folder for paths outside it. Every command
 * goes through dispatch and the test waits for its one reply, so handlers of any thread kind are
 * checked alike. The tests pin the exact error texts, the version answered for acceptable files,
 * which paths may be replaced, how automatic backup names are checked and pruned, and a restore
 * from staging to the swap at the next start.
 */
#include "../db/db.h"
#include "backup.h"
#include "backup_test_files.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <functional>
#include <optional>

using namespace nuvra;
using namespace nuvra::backup::test;
using bridge::CommandResult;
using nuvra::test::waitUntil;

namespace {

// Compared with EXPECT_EQ, so they must match the commands' texts exactly.
const QString kNotABackup = "Esse arquivo não é um backup do Nuvra.";
const QString kForeign = "Esse arquivo é um banco SQLite, mas não é um backup do Nuvra.";
const QString kNewer =
    "Esse backup foi feito numa versão mais nova do Nuvra. Atualize o Nuvra neste computador antes de restaurar.";
const QString kDamaged = "Esse backup está danificado: o SQLite encontrou erros nele. Escolha outro arquivo de backup.";

// The commands on a temporary data directory whose database the app has open at version 12,
// called through the registry as the main document calls them.
// A SQLite file no migration ever touched: version 0.
void freshSqlite(const QString& path) {
  sqlite3* db = open(path);
  run(db, "CREATE TABLE t (a)");
  sqlite3_close(db);
}

// Both command sets are registered on one SqlService, so backup commands see the database that
// db_load opened in `dir`.
class BackupCommandsTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QTemporaryDir outside;
  bridge::CommandRegistry registry;
  // Declared after `dir`: members are built in declaration order and the service takes dir's path.
  db::SqlService service{dir.path()};
  QObject replyContext;
  // The reveal callbacks record each request here, file paths after "arquivo:" and folder paths
  // after "pasta:", instead of showing anything.
  QStringList revealed;

  BackupCommandsTest() {
    db::registerCommands(registry, service, dir.path());
    backup::registerCommands(registry, service, dir.path(),
                             {[this](const QString& f) {
                                revealed << "arquivo:" + f;
                                return QString();
                              },
                              [this](const QString& f) {
                                revealed << "pasta:" + f;
                                return QString();
                              }});
  }

  // Dispatches as window "main" and waits up to 20000 ms; on timeout the failure names the command
  // and a failed "sem resposta" result comes back, so later checks fail instead of reading an
  // empty optional.
  CommandResult call(const QString& name, const QJsonObject& args = {}) {
    std::optional<CommandResult> out;
    registry.dispatch(name, args, {"main"}, &replyContext, [&](const CommandResult& r) { out = r; });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); }, 20000)) << name.toStdString();
    return out.value_or(CommandResult::fail("sem resposta"));
  }
  QJsonValue ok(const QString& name, const QJsonObject& args = {}) {
    CommandResult r = call(name, args);
    EXPECT_TRUE(r.isOk()) << name.toStdString() << ": " << r.error().toStdString();
    return r.value();
  }
  void sql(const QString& statement) { ok("db_execute", {{"sql", statement}}); }
  // The app's database open, with its tables and a mark.
  void openAppDatabase(const QString& mark) {
    // Opens nuvra.db in the data directory, the path the checks below compare against, and gives
    // it every core table, a mark row that marksOf reads back, and version 12.
    ok("db_load", {{"connection", "sqlite:nuvra.db"}});
    for (const QString& table : backup::kCoreTables) sql(QString("CREATE TABLE %1 (id TEXT PRIMARY KEY)").arg(table));
    sql("CREATE TABLE marks (mark TEXT)");
    sql(QString("INSERT INTO marks VALUES ('%1')").arg(mark));
    // 12 is what check_backup treats as this build: a file at 13 is refused as newer, files at 3
    // and 12 are accepted.
    sql("PRAGMA user_version = 12");
  }
  QString out(const QString& name) const { return outside.filePath(name); }
};

TEST_F(BackupCommandsTest, CheckBackupAnswersTheVersionOfAWholeBackupAndRefusesEverythingElse) {
  openAppDatabase("atual");
  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    // Set when the file must be accepted with that version; otherwise `error` must match exactly.
    std::optional<int> version;
    QString error;
  };
  const auto corrupt = [](const QString& p) {
    makeDatabase(p, "x", 5);
    sqlite3* db = open(p);
    // 200 rows of 300 letters, about 60000 bytes, spread the table over many pages so there are
    // tree pages to spoil.
    for (int i = 0; i < 200; ++i)
      run(db, QString("INSERT INTO marks VALUES ('%1')").arg(QString(300, QChar(char('a' + i % 26)))));
    sqlite3_close(db);
    QByteArray bytes = readBytes(p);
    // The first page stays (header, schema); the tree pages after it become noise.
    for (qsizetype i = 4096 * 2 + 10; i < bytes.size(); i += 7) bytes[i] = char(0x5a);
    writeBytes(p, bytes);
  };
  // A 16-byte file holding only the SQLite magic is still not a backup, while a fresh database no
  // migration touched answers version 0 instead of an error.
  const std::vector<Case> cases = {
      {"empty", [](const QString& p) { writeBytes(p, ""); }, {}, kNotABackup},
      {"text", [](const QString& p) { writeBytes(p, QByteArray(400, 't')); }, {}, kNotABackup},
      {"short_sqlite_header",
       [](const QString& p) { writeBytes(p, QByteArray("SQLite format 3\0", 16)); },
       {},
       kNotABackup},
      {"fresh_sqlite", freshSqlite, 0, {}},
      {"other_app",
       [](const QString& p) {
         sqlite3* db = open(p);
         run(db, "CREATE TABLE songs (title TEXT)");
         run(db, "PRAGMA user_version = 3");
         sqlite3_close(db);
       },
       {},
       kForeign},
      {"damaged", corrupt, {}, kDamaged},
      {"newer_build", [](const QString& p) { makeDatabase(p, "futuro", 13); }, {}, kNewer},
      {"older_build", [](const QString& p) { makeDatabase(p, "antigo", 3); }, 3, {}},
      {"this_build", [](const QString& p) { makeDatabase(p, "igual", 12); }, 12, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = out(QString(c.name) + ".sqlite");
    c.make(path);
    const CommandResult r = call("check_backup", {{"path", path}});
    if (c.version) {
      EXPECT_TRUE(r.isOk()) << r.error().toStdString();
      EXPECT_EQ(r.value().toInt(-1), *c.version);
    } else {
      EXPECT_EQ(r.error(), c.error);
    }
  }
  // A missing file fails at opening; only the prefix is compared because the system's reason
  // follows it.
  EXPECT_TRUE(
      call("check_backup", {{"path", out("nada.sqlite")}}).error().startsWith("Não foi possível abrir o arquivo: "));
  // The live database is refused even though its version would pass.
  EXPECT_EQ(call("check_backup", {{"path", dir.filePath("nuvra.db")}}).error(),
            "Esse é o banco de dados que o Nuvra está usando agora, não um backup. Escolha um arquivo de backup.");
}

TEST_F(BackupCommandsTest, APreparedTargetTakesOneCopyAndOurOwnFilesAreNeverTargets) {
  openAppDatabase("atual");
  const QString target = out("copia.sqlite");
  writeBytes(target, "um arquivo antigo");
  // The old file is removed so that VACUUM INTO, which refuses a non-empty existing file, can
  // write the copy.
  ok("prepare_backup_target", {{"path", target}});
  EXPECT_FALSE(QFile::exists(target));
  ok("db_execute", {{"sql", "VACUUM INTO $1"}, {"params", QJsonArray{target}}});
  EXPECT_EQ(marksOf(target), "atual");
  EXPECT_EQ(ok("check_backup", {{"path", target}}).toInt(), 12);

  QDir(dir.path()).mkpath("backups");
  writeBytes(dir.filePath("backups/nuvra-auto-2025-03-10.sqlite"), "auto");
  QFile::link(dir.filePath("nuvra.db"), out("atalho.sqlite"));
  // Refused: the database and its companions, the staged copy, a set-aside file, anything under
  // backups whether it exists or not, a path that climbs back to nuvra.db through "..", a link to
  // it from outside, and a relative path.
  for (const QString& path : {dir.filePath("nuvra.db"), dir.filePath("nuvra.db-wal"), dir.filePath("nuvra.db-shm"),
                              dir.filePath("nuvra.db.restore"), dir.filePath("nuvra-antes-da-restauracao-1.db"),
                              dir.filePath("backups/nuvra-auto-2025-03-10.sqlite"), dir.filePath("backups/nova.sqlite"),
                              dir.path() + "/backups/../nuvra.db", out("atalho.sqlite"), QString("relativo.sqlite")}) {
    SCOPED_TRACE(path.toStdString());
    const CommandResult r = call("prepare_backup_target", {{"path", path}});
    EXPECT_TRUE(r.error().startsWith("Não foi possível substituir o arquivo: ")) << r.error().toStdString();
  }
  // The refusals left every file as it was.
  EXPECT_EQ(marksOf(dir.filePath("nuvra.db")), "atual");
  EXPECT_EQ(readBytes(dir.filePath("backups/nuvra-auto-2025-03-10.sqlite")), "auto");
}

TEST_F(BackupCommandsTest, AutomaticBackupNamesArePlainAndTheSevenNewestAreKept) {
  // Empty names, separators of either kind, a drive prefix and any ".." are refused.
  for (const char* bad : {"", "a/b.sqlite", "a\\b.sqlite", "C:x.sqlite", "..sqlite", "x..y"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(call("auto_backup_path", {{"name", bad}}).error(), "Nome de backup inválido.");
  }
  EXPECT_FALSE(QDir(dir.filePath("backups")).exists());

  const QString path = ok("auto_backup_path", {{"name", "nuvra-auto-2025-03-10.sqlite"}}).toString();
  EXPECT_EQ(path, dir.filePath("backups/nuvra-auto-2025-03-10.sqlite"));
  writeBytes(path, "velho");
  // Asking again for an existing name removes the old file, so the copy can be written there.
  EXPECT_EQ(ok("auto_backup_path", {{"name", "nuvra-auto-2025-03-10.sqlite"}}).toString(), path);
  EXPECT_FALSE(QFile::exists(path));

  const QStringList nine = {"2025-03-01", "2025-03-02", "2025-03-03", "2025-03-04",       "2025-03-05",
                            "2025-03-06", "2025-03-07", "2025-03-08", "2025-03-08-101500"};
  for (const QString& day : nine) writeBytes(dir.filePath("backups/nuvra-auto-" + day + ".sqlite"), "x");
  writeBytes(dir.filePath("backups/minha-copia.sqlite"), "meu");
  writeBytes(dir.filePath("backups/a-nuvra-auto-2020-01-01.sqlite"), "meu");
  const QJsonArray kept = ok("auto_backup_prune", {{"keep", 7}}).toArray();
  // Listed in descending name order: after the shared day, "." sorts above "-", so the plain daily
  // name comes before the one with a time suffix; the two oldest are deleted.
  const QStringList expected = {"nuvra-auto-2025-03-08.sqlite", "nuvra-auto-2025-03-08-101500.sqlite",
                                "nuvra-auto-2025-03-07.sqlite", "nuvra-auto-2025-03-06.sqlite",
                                "nuvra-auto-2025-03-05.sqlite", "nuvra-auto-2025-03-04.sqlite",
                                "nuvra-auto-2025-03-03.sqlite"};
  QStringList names;
  for (const QJsonValue& v : kept) names << v.toString();
  EXPECT_EQ(names, expected);
  QStringList left = QDir(dir.filePath("backups")).entryList(QDir::Files, QDir::Name);
  // Seven kept plus the two files that do not start with the prefix, which prune leaves alone.
  EXPECT_EQ(left.size(), 9);
  EXPECT_TRUE(left.contains("minha-copia.sqlite"));
  EXPECT_TRUE(left.contains("a-nuvra-auto-2020-01-01.sqlite"));
  EXPECT_FALSE(left.contains("nuvra-auto-2025-03-02.sqlite"));

  ok("reveal_backups");
  ok("reveal_db_folder");
  EXPECT_EQ(revealed, QStringList({"pasta:" + dir.filePath("backups"), "arquivo:" + dir.filePath("nuvra.db")}));
  EXPECT_EQ(ok("db_path").toString(), dir.filePath("nuvra.db"));
}

// Back up, change, stage the copy, and start again: the copy is the database.
TEST_F(BackupCommandsTest, ARestoredBackupReplacesTheDatabaseAtTheNextStart) {
  openAppDatabase("antes");
  const QString copy = out("backup.sqlite");
  ok("prepare_backup_target", {{"path", copy}});
  ok("db_execute", {{"sql", "VACUUM INTO $1"}, {"params", QJsonArray{copy}}});
  sql("INSERT INTO marks VALUES ('depois')");

  // A damaged or foreign file is refused and an earlier staged copy stays as it was.
  ok("stage_restore", {{"path", copy}});
  // Bytes of the good staged copy, compared after the refused attempts.
  const QByteArray staged = readBytes(dir.filePath("nuvra.db.restore"));
  writeBytes(out("texto.sqlite"), QByteArray(300, 'x'));
  EXPECT_EQ(call("stage_restore", {{"path", out("texto.sqlite")}}).error(), kNotABackup);
  freshSqlite(out("vazio.sqlite"));
  EXPECT_EQ(call("stage_restore", {{"path", out("vazio.sqlite")}}).error(), kForeign);
  EXPECT_TRUE(
      call("stage_restore", {{"path", out("nada.sqlite")}}).error().startsWith("Não foi possível copiar o backup: "));
  EXPECT_EQ(readBytes(dir.filePath("nuvra.db.restore")), staged);
  // Failed copies leave no partial file behind.
  EXPECT_FALSE(QFile::exists(dir.filePath("nuvra.db.restore.part")));

  // Closed first so no connection holds nuvra.db while the swap renames it aside.
  ok("db_close");
  ASSERT_TRUE(backup::applyStagedRestore(dir.path(), 1700000000).swapped);
  EXPECT_EQ(marksOf(dir.filePath("nuvra.db")), "antes");
  // The set-aside name ends with the seconds passed in; it holds the old database with the row
  // added after the backup.
  EXPECT_EQ(marksOf(dir.filePath("nuvra-antes-da-restauracao-1700000000.db")), "antes+depois");
  // The marker answers true once and is consumed.
  EXPECT_EQ(ok("take_restore_marker"), QJsonValue(true));
  EXPECT_EQ(ok("take_restore_marker"), QJsonValue(false));
}

}  // namespace
