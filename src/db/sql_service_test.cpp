/*
 * Tests the SQL service through the command registry, the same dispatch path the documents use.
 * Each fixture builds a service on a fresh temporary directory, registers its commands and calls
 * them with JSON argument text, then waits for the reply callback. The checks cover which files
 * load may open, the authorizer's refusals, VACUUM INTO grants, rollback of transactions left
 * open, batch jobs and their failure list, parameter binding and column types, long answers sent
 * in parts, call order across threads, and runExclusive. A second fixture seeds task, session,
 * segment and window tables and checks what report_sums answers for a table of clock offsets that
 * holds one change.
 */
#include "db.h"

#include "test_support.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <map>
#include <optional>
#include <thread>

using namespace nuvra;
using bridge::CommandResult;
using nuvra::test::waitUntil;

namespace {

// A text that fails to parse records a test failure but still returns the default value, so the
// caller goes on with an undefined argument instead of stopping.
QJsonValue json(const QString& text) {
  QJsonValue v;
  EXPECT_TRUE(bridge::fromJsonText(text, v)) << text.toStdString();
  return v;
}

// A service on a temporary data directory, called through the registry exactly as the
// documents call it.
class SqlServiceTest : public ::testing::Test {
 protected:
  // Declared before `service`, which takes its path. Members are destroyed in reverse order, so
  // the service and its worker thread end before the directory is removed.
  QTemporaryDir dir;
  bridge::CommandRegistry registry;
  db::SqlService service{dir.path()};
  // Passed as the context object of the fixture's dispatches; it lives exactly as long as the
  // fixture.
  QObject replyContext;

  // The same directory is given to the registry and to the service, so commands resolve files
  // where the service opens them.
  SqlServiceTest() { db::registerCommands(registry, service, dir.path()); }

  // Blocks in waitUntil until the reply callback fills `out`. With no reply in time the test
  // fails, and a "sem resposta" failure is returned so later checks still have a result to
  // compare. `window` defaults to "main"; TheIslandHasNoDataAccess passes "island" instead.
  CommandResult call(const QString& name, const QString& argsJson = "{}", const QString& window = "main") {
    std::optional<CommandResult> out;
    registry.dispatch(name, json(argsJson), {window}, &replyContext, [&](const CommandResult& r) { out = r; });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); })) << name.toStdString();
    return out.value_or(CommandResult::fail("sem resposta"));
  }
  QJsonValue ok(const QString& name, const QString& argsJson = "{}") {
    CommandResult r = call(name, argsJson);
    // On failure the message carries the command, its arguments and the service's error text,
    // which is usually enough to find the failing case.
    EXPECT_TRUE(r.isOk()) << name.toStdString() << " " << argsJson.toStdString() << ": " << r.error().toStdString();
    return r.value();
  }
  QString error(const QString& name, const QString& argsJson) {
    // Returns the message whole: the tests compare it character for character with the service's
    // own texts.
    CommandResult r = call(name, argsJson);
    EXPECT_FALSE(r.isOk()) << argsJson.toStdString();
    return r.error();
  }
  // The rows of every block as objects keyed by column name, as the document reads them.
  QJsonArray select(const QString& sql, const QString& params = "[]") {
    QJsonArray out;
    const QJsonArray blocks =
        ok("db_select", QString(R"j({"sql":%1,"params":%2})j").arg(bridge::toJsonText(sql), params)).toArray();
    // db_select answers one block per statement that gave rows. For example
    // {"columns":["a","b"],"rows":[[1,2]]} becomes [{"a":1,"b":2}], and blocks follow one another
    // in the flat list.
    for (const QJsonValue& block : blocks) {
      const QJsonArray columns = block["columns"].toArray();
      for (const QJsonValue& values : block["rows"].toArray()) {
        QJsonObject row;
        // Pairs each value with the column at the same position; when two columns share a name,
        // the object keeps only the later value.
        for (qsizetype i = 0; i < columns.size(); ++i) row.insert(columns[i].toString(), values[i]);
        out.append(row);
      }
    }
    return out;
  }
  QJsonObject execute(const QString& sql, const QString& params = "[]") {
    // toJsonText quotes and escapes the SQL as a JSON string, so quotes, backslashes and newlines
    // in it survive the trip. The answer holds "rowsAffected" and "lastInsertId".
    return ok("db_execute", QString(R"j({"sql":%1,"params":%2})j").arg(bridge::toJsonText(sql), params)).toObject();
  }
  // Always the same file. Calling it again while that file is open is fine, because load answers
  // ok at once for the path it already has.
  void load() { ok("db_load", R"j({"connection":"sqlite:nuvra.db"})j"); }
};

TEST_F(SqlServiceTest, LoadOpensTheFileInTheDataDirectoryWithWalAndForeignKeys) {
  load();
  EXPECT_TRUE(QFile::exists(dir.filePath("nuvra.db")));
  EXPECT_EQ(select("PRAGMA journal_mode").at(0).toObject().value("journal_mode").toString(), "wal");
  EXPECT_EQ(select("PRAGMA foreign_keys").at(0).toObject().value("foreign_keys").toInt(), 1);
  // Only checked to be set; its value is kBusyTimeoutMs.
  EXPECT_GT(select("PRAGMA busy_timeout").at(0).toObject().value("timeout").toInt(), 0);
  load();  // the same file again: still the one connection
  execute("CREATE TABLE t (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES t(id))");
  EXPECT_EQ(error("db_execute", R"j({"sql":"INSERT INTO t VALUES (1, 99)"})j"), "FOREIGN KEY constraint failed");
}

TEST_F(SqlServiceTest, RefusesConnectionsOutsideTheDataDirectory) {
  // Each string breaks the pattern ^sqlite:name$ in one way: no prefix, an empty name, a "..", an
  // absolute path, a slash, a leading dot, or another scheme.
  for (const char* connection : {"nuvra.db", "sqlite:", "sqlite:../fora.db", "sqlite:/tmp/fora.db", "sqlite:a/b.db",
                                 "sqlite:.oculto", "postgres:nuvra"}) {
    const QString text = error("db_load", QString(R"j({"connection":"%1"})j").arg(connection));
    EXPECT_TRUE(text.startsWith("Conexão de banco inválida")) << connection << ": " << text.toStdString();
  }
  // The pattern is checked before any file is opened, so the data directory stays empty.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(SqlServiceTest, AFileThatIsNotADatabaseFailsAndIsLeftUntouched) {
  QByteArray noise(8192, '\0');
  // A fixed, repeatable byte pattern, kept so the file can be compared byte for byte after the
  // failed load.
  for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
  QFile f(dir.filePath("nuvra.db"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(noise);
  f.close();

  EXPECT_EQ(error("db_load", R"j({"connection":"sqlite:nuvra.db"})j"), "file is not a database");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), noise);
  EXPECT_FALSE(QFile::exists(dir.filePath("nuvra.db-wal")));
  // failWith closes the handle and d_->db stays null, so later calls answer "not open".
  EXPECT_EQ(error("db_select", R"j({"sql":"SELECT 1"})j"), "O banco de dados não está aberto.");
}

TEST_F(SqlServiceTest, WhileADatabaseIsOpenNoOtherFileTakesItsPlace) {
  load();
  execute("CREATE TABLE k (v)");
  QByteArray noise(4096, 'x');
  QFile garbage(dir.filePath("lixo.db"));
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  garbage.write(noise);
  garbage.close();

  const QString refused = "O banco de dados “nuvra.db” já está aberto; feche-o antes de abrir outro.";
  // Refused without opening it: the check on d_->db comes before sqlite3_open_v2, so even a file
  // that is not a database only gets this message.
  EXPECT_EQ(error("db_load", R"j({"connection":"sqlite:lixo.db"})j"), refused);
  EXPECT_EQ(error("db_load", R"j({"connection":"sqlite:outro.db"})j"), refused);
  load();  // the open file itself answers at once
  execute("INSERT INTO k VALUES (1)");
  EXPECT_EQ(select("SELECT v FROM k").size(), 1);
  // The refused load of outro.db created nothing, since SQLITE_OPEN_CREATE was never reached.
  EXPECT_FALSE(QFile::exists(dir.filePath("outro.db")));
  ASSERT_TRUE(garbage.open(QIODevice::ReadOnly));
  EXPECT_EQ(garbage.readAll(), noise);

  // Closed first, another file opens; a file that fails then leaves nothing open.
  ok("db_close");
  // After close this file is opened for real and fails; failWith then closes the connection, so
  // the next load may open outro.db.
  EXPECT_EQ(error("db_load", R"j({"connection":"sqlite:lixo.db"})j"), "file is not a database");
  ok("db_load", R"j({"connection":"sqlite:outro.db"})j");
  // outro.db is created empty by that load, so its schema has no entries.
  EXPECT_EQ(select("SELECT count(*) AS n FROM sqlite_master").at(0)["n"].toInt(), 0);
}

// One refused statement: a label for the test name, the SQL with "{dir}" standing for a fresh
// directory, and the exact message expected.
struct RefusedCase {
  const char* name;
  const char* sql;
  const char* expected;
};
// gtest prints a parameter through this, so a failing case shows its label instead of raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Refused : public SqlServiceTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, ThePageCannotReachOtherFilesNorUnlockTheSchema) {
  const RefusedCase& c = GetParam();
  load();
  execute("CREATE TABLE k (v); INSERT INTO k VALUES (1)");
  QTemporaryDir elsewhere;
  // Every case gets its own empty directory, so the check that nothing was written there holds for
  // that case alone.
  const QString sql = QString::fromUtf8(c.sql).replace("{dir}", elsewhere.path());
  EXPECT_EQ(error("db_execute", QString(R"j({"sql":%1})j").arg(bridge::toJsonText(sql))),
            QString::fromUtf8(c.expected));
  EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
  // The row is still there: a refused statement changes nothing. In attach_then_write the CREATE
  // never runs, because run returns at the first failing statement.
  EXPECT_EQ(select("SELECT v FROM k").size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Refused,
    ::testing::Values(
        RefusedCase{"attach", "ATTACH DATABASE '{dir}/copia.db' AS c",
                    "ATTACH não é permitido: o Nuvra usa um só banco de dados."},
        RefusedCase{"attach_then_write", "ATTACH '{dir}/c.db' AS c; CREATE TABLE c.t (x)",
                    "ATTACH não é permitido: o Nuvra usa um só banco de dados."},
        RefusedCase{"detach", "DETACH DATABASE temp", "DETACH não é permitido: o Nuvra usa um só banco de dados."},
        RefusedCase{"vacuum_into", "VACUUM INTO '{dir}/copia.db'",
                    "VACUUM INTO só grava no arquivo que a cópia de segurança acabou de preparar."},
        RefusedCase{"vacuum_into_after_a_comment", "/* cópia */ -- noturna\n VACUUM main INTO '{dir}/copia.db'",
                    "VACUUM INTO só grava no arquivo que a cópia de segurança acabou de preparar."},
        RefusedCase{"writable_schema", "PRAGMA writable_schema = ON", "PRAGMA writable_schema não é permitido."},
        RefusedCase{"writable_schema_of_main", "PRAGMA main.writable_schema = 1",
                    "PRAGMA writable_schema não é permitido."},
        RefusedCase{"load_extension", "SELECT load_extension('{dir}/x.so')",
                    "Carregar extensões do SQLite não é permitido."}));

TEST_F(SqlServiceTest, VacuumIntoWritesOnlyAPreparedFileAndOnlyOnce) {
  load();
  execute("CREATE TABLE k (v); INSERT INTO k VALUES ('dado')");
  QTemporaryDir backups;
  const QString target = backups.filePath("copia.db"), other = backups.filePath("outra.db");
  // The path goes in as $1, a bound text parameter, so the SQL never has to quote it.
  const auto vacuumInto = [&](const QString& file) {
    return call("db_execute", QString(R"j({"sql":"VACUUM INTO $1","params":[%1]})j").arg(bridge::toJsonText(file)));
  };
  // allowVacuumInto posts the grant as a task on the service's queue, where it runs before any
  // task posted after it.
  service.allowVacuumInto(target);
  // Allowed for VACUUM INTO only: attaching the same file is still refused, and keeps the grant.
  EXPECT_FALSE(
      call("db_execute", QString(R"j({"sql":%1})j").arg(bridge::toJsonText("ATTACH '" + target + "' AS c"))).isOk());
  // The ATTACH above is refused because inVacuum is false, so removeOne never runs and the grant
  // is still there for the target. The other file was never granted.
  EXPECT_FALSE(vacuumInto(other).isOk());
  // This use takes the grant: removeOne drops the key as the VACUUM attaches its target.
  ASSERT_TRUE(vacuumInto(target).isOk());
  EXPECT_FALSE(QFile::exists(other));

  QFile copy(target);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  // The copy is a complete database: its header begins with SQLite's format string.
  EXPECT_TRUE(copy.read(16).startsWith("SQLite format 3"));
  copy.close();
  ASSERT_TRUE(QFile::remove(target));
  // The grant was used up by the first copy, so writing the same path again is refused, even
  // though the file was removed in between.
  EXPECT_EQ(vacuumInto(target).error(), "VACUUM INTO só grava no arquivo que a cópia de segurança acabou de preparar.");
  EXPECT_FALSE(QFile::exists(target));

  // Prepared again, and written as a string literal that names it another way.
  service.allowVacuumInto(target);
  // A literal path with "/./" still matches, because targetKey turns both the grant and the
  // attached name into the same clean absolute path.
  execute(QString("VACUUM INTO '%1'").arg(backups.path() + "/./copia.db"));
  EXPECT_TRUE(QFile::exists(target));
  // A plain VACUUM attaches with an empty file name, which the authorizer lets through without any
  // grant.
  execute("VACUUM");  // a plain VACUUM writes no other file
  EXPECT_EQ(QDir(backups.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"copia.db"});
}

TEST_F(SqlServiceTest, ATransactionLeftOpenIsRolledBackSoLaterWritesAreKept) {
  load();
  execute("CREATE TABLE k (v)");
  const struct {
    const char* command;
    const char* sql;
    const char* expected;
  } cases[] = {
      {"db_execute", "BEGIN; INSERT INTO k VALUES ('aberta')",
       "A transação aberta por este comando não foi concluída e foi desfeita."},
      {"db_select", "BEGIN IMMEDIATE; SELECT 1 AS x",
       "A transação aberta por este comando não foi concluída e foi desfeita."},
      {"db_execute", "SAVEPOINT s; INSERT INTO k VALUES ('aberta')",
       "A transação aberta por este comando não foi concluída e foi desfeita."},
      {"db_execute", "BEGIN; INSERT INTO k VALUES ('aberta'); INSERT INTO nada VALUES (1); COMMIT",
       "no such table: nada (a transação aberta foi desfeita)"},
  };
  // After each failing case a plain INSERT must succeed. If the open transaction had survived,
  // that row would be lost when it is later rolled back, so 'depois' must end with a count of 4.
  // The last case fails at the missing table, so its COMMIT never runs, and endCall appends the
  // rollback note to SQLite's message.
  for (const auto& c : cases) {
    EXPECT_EQ(error(c.command, QString(R"j({"sql":%1})j").arg(bridge::toJsonText(c.sql))), c.expected) << c.sql;
    execute("INSERT INTO k VALUES ('depois')");
  }
  // A transaction begun and ended in one text is the page's to use.
  execute("BEGIN; INSERT INTO k VALUES ('inteira'); COMMIT");
  // Written for good: the connection opened again reads the same.
  ok("db_close");
  // Closing and loading again shows what was committed; 'aberta' appears nowhere because every
  // transaction that held it was rolled back.
  load();
  EXPECT_EQ(bridge::toJsonText(select("SELECT v, count(*) AS n FROM k GROUP BY v ORDER BY v")),
            R"j([{"n":4,"v":"depois"},{"n":1,"v":"inteira"}])j");
}

TEST_F(SqlServiceTest, ABatchWritesEveryJobInOrderAndAFailureEndsOnlyItsOwnJob) {
  load();
  execute("CREATE TABLE u (id TEXT PRIMARY KEY, n INTEGER NOT NULL)");
  // Job 0 ends with a=2. Job 1 keeps b, fails at the duplicate a and never inserts c. Job 2 runs
  // both statements of one text: d = 3 × 10 = 30. In job 3, BEGIN and VACUUM each run outside the
  // batch's transaction. Job 4 leaves its BEGIN open, so it is rolled back and g never runs. Job
  // 5's second item has no "sql". Job 6 stores U+FFFD. Job 9 lacks $2. Job 11's OR ROLLBACK ends
  // the batch's transaction.
  const QString jobs = R"j([
    [{"sql":"INSERT INTO u VALUES ($1, $2)","params":["a",1]}, {"sql":"UPDATE u SET n = n + 1 WHERE id = 'a'"}],
    [{"sql":"INSERT INTO u VALUES ('b', 1)"}, {"sql":"INSERT INTO u VALUES ('a', 9)"}, {"sql":"INSERT INTO u VALUES ('c', 1)"}],
    [{"sql":"INSERT INTO u VALUES ('d', $1); UPDATE u SET n = n * 10 WHERE id = 'd'","params":[3]}],
    [{"sql":"BEGIN; INSERT INTO u VALUES ('e', 1); COMMIT"}, {"sql":"VACUUM"}],
    [{"sql":"BEGIN; INSERT INTO u VALUES ('f', 1)"}, {"sql":"INSERT INTO u VALUES ('g', 1)"}],
    [{"sql":"INSERT INTO u VALUES ('h', 1)"}, {"params":[]}],
    [{"sql":"INSERT INTO u VALUES ($1, 1)","params":["\ud83c"]}],
    [{"sql":"INSERT INTO u VALUES ('i', 1)"}],
    [{"sql":"INSERT INTO u VALUES ($1, $2)","params":["a",7]}],
    [{"sql":"INSERT INTO u VALUES ($1, $2)","params":["j"]}],
    [{"sql":"INSERT INTO u VALUES ($1, $2)","params":["k",1]}],
    [{"sql":"INSERT OR ROLLBACK INTO u VALUES ('a', 5)"}]
  ])j";
  // Failures are listed in the order they happened, each naming its job and the statement's
  // position within that job.
  const QJsonArray failures = ok("db_execute_batch", QString(R"j({"jobs":%1})j").arg(jobs)).toArray();
  EXPECT_EQ(
      bridge::toJsonText(failures),
      R"j([{"error":"UNIQUE constraint failed: u.id","job":1,"statement":1},)j"
      R"j({"error":"A transação aberta por este comando não foi concluída e foi desfeita.","job":4,"statement":0},)j"
      R"j({"error":"Cada instrução do lote deve ter “sql” (um texto) e “params” (uma lista).","job":5,"statement":1},)j"
      R"j({"error":"UNIQUE constraint failed: u.id","job":8,"statement":0},)j"
      R"j({"error":"Falta o valor do parâmetro $2.","job":9,"statement":0},)j"
      R"j({"error":"UNIQUE constraint failed: u.id","job":11,"statement":0}])j");
  // The last job's ROLLBACK took the batch's transaction with it: what came before it is
  // written again, and stays written.
  ok("db_close");
  load();
  // h, the U+FFFD row, i and k were written in the transaction that job 11 rolled back; lost()
  // wrote them again one by one, in the same order, so their rowids still follow e.
  EXPECT_EQ(bridge::toJsonText(select("SELECT id, n FROM u ORDER BY rowid")),
            R"j([{"id":"a","n":2},{"id":"b","n":1},{"id":"d","n":30},{"id":"e","n":1},{"id":"h","n":1},)j"
            R"j({"id":"�","n":1},{"id":"i","n":1},{"id":"k","n":1}])j");
  EXPECT_EQ(select("PRAGMA integrity_check").at(0)["integrity_check"].toString(), "ok");
}

struct BindCase {
  const char* name;
  const char* param;  // JSON text of the one parameter
  const char* type;   // what SQLite stored
  const char* value;  // JSON text of the value read back
};
// Lets gtest show the case's label in test names and failure output.
void PrintTo(const BindCase& c, std::ostream* os) { *os << c.name; }

class Binding : public SqlServiceTest, public ::testing::WithParamInterface<BindCase> {};

TEST_P(Binding, ParametersAreBoundByTheirJsonTypeAndReadBackAsTheSame) {
  const BindCase& c = GetParam();
  load();
  execute("CREATE TABLE v (x)");
  // v's column has no declared type, so a stored value is never converted: typeof shows exactly
  // how bindAll bound it.
  execute("INSERT INTO v VALUES ($1)", QString("[%1]").arg(c.param));
  const QJsonObject row = select("SELECT typeof(x) AS t, x FROM v").at(0).toObject();
  EXPECT_EQ(row.value("t").toString(), c.type);
  EXPECT_EQ(bridge::toJsonText(row.value("x")), c.value);
}

// "1734230400123" is whole and below 2^53, so it is bound with bind_int64; "1e-7" is not whole, so
// it is bound as a double. "12" stays text because strings are always bound as text. A pair in the
// wrong order is two lone surrogates, each replaced by U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Table, Binding,
    ::testing::Values(BindCase{"integer", "42", "integer", "42"}, BindCase{"negative", "-7", "integer", "-7"},
                      BindCase{"epoch_ms", "1734230400123", "integer", "1734230400123"},
                      BindCase{"real", "1.5", "real", "1.5"}, BindCase{"tiny_real", "1e-7", "real", "1e-07"},
                      BindCase{"text", R"j("ação \"x\"\n\tfim")j", "text", R"j("ação \"x\"\n\tfim")j"},
                      BindCase{"text_past_first_plane", R"j("🎬 edição")j", "text", R"j("🎬 edição")j"},
                      BindCase{"numeric_text_stays_text", R"j("12")j", "text", R"j("12")j"},
                      BindCase{"empty_text", R"j("")j", "text", R"j("")j"}, BindCase{"null", "null", "null", "null"},
                      BindCase{"true_is_1", "true", "integer", "1"}, BindCase{"false_is_0", "false", "integer", "0"},
                      BindCase{"control_chars", R"j("\u0001\u001f")j", "text", R"j("\u0001\u001f")j"},
                      BindCase{"lone_high_surrogate", R"j("a\ud83cb")j", "text", R"j("a�b")j"},
                      BindCase{"lone_low_surrogate_at_end", R"j("a\udfac")j", "text", R"j("a�")j"},
                      BindCase{"pair_in_wrong_order", R"j("\udfac\ud83c")j", "text", R"j("��")j"}));

TEST_F(SqlServiceTest, ColumnsComeBackByTheirStoredType) {
  load();
  execute("CREATE TABLE c (i INTEGER, r REAL, t TEXT, n TEXT, big INTEGER)");
  execute("INSERT INTO c VALUES (3, 2, 'três', NULL, 4611686018427387904)");
  // The wire text itself: column order kept, integers past 2^53 exact, nothing past ASCII.
  // A REAL column keeps 2 as 2.0; JSON has one number type, so it reads as 2.
  EXPECT_EQ(call("db_select", R"j({"sql":"SELECT * FROM c"})j").jsonText(),
            R"j([{"columns":["i","r","t","n","big"],"rows":[[3,2,"tr\u00eas",null,4611686018427387904]]}])j");
  // Characters past the first plane as surrogate pairs; bytes that are not UTF-8 as U+FFFD.
  EXPECT_EQ(call("db_select", R"j({"sql":"SELECT '🎬 é' AS a, CAST(x'61ff62c3' AS TEXT) AS b"})j").jsonText(),
            R"j([{"columns":["a","b"],"rows":[["\ud83c\udfac \u00e9","a\ufffdb\ufffd"]]}])j");
  // Several statements: one block each, none for a statement without rows.
  EXPECT_EQ(call("db_select",
                 R"j({"sql":"SELECT 1 AS a; SELECT 2 AS b WHERE 0; SELECT 'x' AS c, 4 AS d UNION ALL SELECT 'y', 5"})j")
                .jsonText(),
            R"j([{"columns":["a"],"rows":[[1]]},{"columns":["c","d"],"rows":[["x",4],["y",5]]}])j");
  // A statement that returns no rows adds no block, so the answer is an empty array.
  EXPECT_EQ(call("db_select", R"j({"sql":"SELECT * FROM c WHERE 0"})j").jsonText(), "[]");
  // Bytes as a list; a text far longer than the writer's first buffer, every byte escaped.
  EXPECT_EQ(call("db_select", R"j({"sql":"SELECT x'00ff10' AS b"})j").jsonText(),
            R"j([{"columns":["b"],"rows":[[[0,255,16]]]}])j");
  const QJsonValue escaped =
      select(R"j(SELECT replace(printf('%.9000c', 'x'), 'x', char(1)) || '"\' AS t)j").at(0)["t"];
  EXPECT_EQ(escaped.toString(), QString(9000, QChar(1)) + "\"\\");
  // A character whose bytes straddle the writer's 4 KB slices of a long text.
  const QJsonValue straddling = select(R"j(SELECT printf('%.4095c', 'a') || '🎬é' AS t)j").at(0)["t"];
  EXPECT_EQ(straddling.toString(), QString(4095, 'a') + QString::fromUtf8("🎬é"));
  // $1 is bound as the integer 4, which no row has, so nothing comes back.
  EXPECT_EQ(select("SELECT * FROM c WHERE i = $1", "[4]").size(), 0);
}

TEST_F(SqlServiceTest, ALongAnswerGoesInPartsAheadOfTheResultThatTogetherHoldEveryRowInOrder) {
  load();
  // 3,000 rows of some 400 bytes: a few parts of a megabyte.
  const QString sql =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "SELECT i, printf('%.400c', 'x') AS t FROM n; SELECT 'fim' AS f";
  // 3000 rows of about 400 bytes is about 1.2 MB; run sends a part each time the writer reaches
  // kAnswerPartBytes, 64 KB, so several parts come before the result.
  QStringList parts;
  std::optional<CommandResult> result;
  // The part callback also checks that no part arrives after the final result.
  bridge::CallContext context{"main", [&](const QString& part) {
                                EXPECT_FALSE(result.has_value()) << "a part after the result";
                                parts << part;
                              }};
  registry.dispatch("db_select", json(QString(R"j({"sql":%1})j").arg(bridge::toJsonText(sql))), context, &replyContext,
                    [&](const CommandResult& r) { result = r; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  ASSERT_TRUE(result->isOk()) << result->error().toStdString();
  EXPECT_GE(parts.size(), 1);
  // The result holds the rows left after the last part, so it is read last, as the page would.
  parts << result->jsonText();
  std::vector<qint64> numbers;
  QStringList lastColumns;
  for (const QString& part : parts) {
    QJsonValue blocks;
    ASSERT_TRUE(bridge::fromJsonText(part, blocks));
    for (const QJsonValue& block : blocks.toArray()) {
      QStringList columns;
      for (const QJsonValue& c : block["columns"].toArray()) columns << c.toString();
      lastColumns = columns;
      for (const QJsonValue& row : block["rows"].toArray())
        if (columns.first() == "i") numbers.push_back(row[0].toInteger());
    }
  }
  ASSERT_EQ(numbers.size(), 3000u);
  for (std::size_t k = 0; k < numbers.size(); ++k) ASSERT_EQ(numbers[k], qint64(k + 1));
  EXPECT_EQ(lastColumns, QStringList{"f"});  // the second statement's block comes last
}

TEST_F(SqlServiceTest, ExecuteAnswersRowsAffectedAndLastInsertId) {
  load();
  execute("CREATE TABLE e (id INTEGER PRIMARY KEY, v TEXT)");
  // Both rows go into a new table, so they get ids 1 and 2: lastInsertId is 2, and rowsAffected
  // counts both rows of the one INSERT.
  EXPECT_EQ(execute("INSERT INTO e (v) VALUES ($1), ($2)", R"j(["a","b"])j"),
            (QJsonObject{{"rowsAffected", 2}, {"lastInsertId", 2}}));
  EXPECT_EQ(execute("UPDATE e SET v = 'z'").value("rowsAffected").toInt(), 2);
  EXPECT_EQ(execute("DELETE FROM e WHERE id = $1", "[1]").value("rowsAffected").toInt(), 1);
}

TEST_F(SqlServiceTest, EveryStatementOfATextRuns) {
  load();
  // [2] is bound to every statement, but bindAll binds only each statement's own placeholders, so
  // those without one ignore it. The text after the last ";" is only white space, so prepare gives
  // no statement there and the loop ends.
  execute("CREATE TABLE m (v); INSERT INTO m VALUES (1); -- comment\n INSERT INTO m VALUES ($1);", "[2]");
  EXPECT_EQ(bridge::toJsonText(select("SELECT v FROM m ORDER BY v")), R"j([{"v":1},{"v":2}])j");
}

struct ErrorCase {
  const char* name;
  const char* command;
  const char* args;
  const char* expected;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class Errors : public SqlServiceTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(Errors, ReachTheCallerAsOneTextAndChangeNothing) {
  const ErrorCase& c = GetParam();
  load();
  execute("CREATE TABLE u (id TEXT PRIMARY KEY, n INTEGER NOT NULL)");
  execute("INSERT INTO u VALUES ('a', 1)");
  EXPECT_EQ(error(c.command, c.args), QString::fromUtf8(c.expected));
  // The only row is unchanged, whatever the failure.
  EXPECT_EQ(bridge::toJsonText(select("SELECT * FROM u")), R"j([{"id":"a","n":1}])j");
}

// With "params" missing the list is empty, so $1 is past its end. ":n" is not numbered, so
// placeholderIndex returns 0. An object parameter falls to the default case of the type switch.
INSTANTIATE_TEST_SUITE_P(
    Table, Errors,
    ::testing::Values(
        ErrorCase{"params_not_a_list", "db_execute", R"j({"sql":"UPDATE u SET n = $1","params":{"1":2}})j",
                  "O argumento “params” do comando db_execute deve ser uma lista."},
        ErrorCase{"placeholder_without_value", "db_execute", R"j({"sql":"UPDATE u SET n = $2","params":[5]})j",
                  "Falta o valor do parâmetro $2."},
        ErrorCase{"no_params_at_all", "db_select", R"j({"sql":"SELECT * FROM u WHERE id = $1"})j",
                  "Falta o valor do parâmetro $1."},
        ErrorCase{"named_placeholder", "db_execute", R"j({"sql":"UPDATE u SET n = :n","params":[5]})j",
                  "O marcador :n não é um parâmetro numerado; use $1, $2…"},
        ErrorCase{"object_parameter", "db_execute", R"j({"sql":"UPDATE u SET n = $1","params":[{"a":1}]})j",
                  "O parâmetro $1 deve ser um número, um texto ou nulo."},
        ErrorCase{"syntax", "db_select", R"j({"sql":"SELEC * FROM u"})j", R"j(near "SELEC": syntax error)j"},
        ErrorCase{"unknown_table", "db_select", R"j({"sql":"SELECT * FROM nada"})j", "no such table: nada"},
        ErrorCase{"constraint", "db_execute", R"j({"sql":"INSERT INTO u VALUES ('a', 2)"})j",
                  "UNIQUE constraint failed: u.id"},
        ErrorCase{"not_null", "db_execute", R"j({"sql":"INSERT INTO u VALUES ('b', $1)","params":[null]})j",
                  "NOT NULL constraint failed: u.n"}));

TEST_F(SqlServiceTest, TheIslandHasNoDataAccess) {
  for (const char* name : {"db_load", "db_execute", "db_select", "db_close", "sync_device_id"}) {
    CommandResult r = call(name, R"j({"connection":"sqlite:nuvra.db","sql":"SELECT 1"})j", "island");
    // Each data command is refused in the "island" window with the same message format, naming the
    // command.
    EXPECT_EQ(r.error(), QString("O comando %1 não está disponível nesta janela.").arg(name));
  }
  // db_load itself was refused, so no database file exists.
  EXPECT_FALSE(QFile::exists(dir.filePath("nuvra.db")));
}

TEST_F(SqlServiceTest, StatementsRunInTheOrderTheyArriveWithoutWaitingForAnswers) {
  load();
  execute("CREATE TABLE seq (n INTEGER)");
  // Fire everything at once: each count must see exactly the inserts sent before it.
  constexpr int kCalls = 300;
  std::vector<std::optional<CommandResult>> answers(kCalls);
  // Nothing waits between dispatches. With i % 3 == 2 as a read, the count at i = 2 must be 2 and
  // at i = 5 must be 4, which holds only if calls run in the order they were sent.
  for (int i = 0; i < kCalls; ++i) {
    const bool read = i % 3 == 2;
    const QString args = read ? R"j({"sql":"SELECT count(*) AS c FROM seq"})j"
                              : QString(R"j({"sql":"INSERT INTO seq VALUES ($1)","params":[%1]})j").arg(i);
    registry.dispatch(read ? "db_select" : "db_execute", json(args), {"main"}, &replyContext,
                      [&answers, i](const CommandResult& r) { answers[i] = r; });
  }
  ASSERT_TRUE(
      waitUntil([&] { return std::all_of(answers.begin(), answers.end(), [](auto& a) { return a.has_value(); }); }));
  int inserted = 0;
  for (int i = 0; i < kCalls; ++i) {
    ASSERT_TRUE(answers[i]->isOk()) << answers[i]->error().toStdString();
    if (i % 3 == 2) EXPECT_EQ(answers[i]->value()[0]["rows"][0][0].toInt(), inserted) << i;
    else ++inserted;
  }
}

TEST_F(SqlServiceTest, AnExclusiveJobRunsInQueueOrderAndNothingInterleaves) {
  // Before load the job itself never runs; runExclusive answers "not open".
  EXPECT_EQ(service.runExclusive([](sqlite3*) { return CommandResult::ok(); }).error(),
            "O banco de dados não está aberto.");
  load();
  execute("CREATE TABLE seq (n INTEGER)");
  // Writes sent before the job are in; the ones sent while it runs wait for it.
  std::vector<std::optional<CommandResult>> answers(40);
  auto send = [&](int from, int to) {
    for (int i = from; i < to; ++i)
      registry.dispatch("db_execute", json(QString(R"j({"sql":"INSERT INTO seq VALUES (%1)"})j").arg(i)), {"main"},
                        &replyContext, [&answers, i](const CommandResult& r) { answers[i] = r; });
  };
  send(0, 20);
  int seenAtStart = -1, seenAtEnd = -1;
  // The job runs on the service's worker thread and blocks it. The 20 writes sent while it runs
  // can only queue behind it, so both counts stay at 20, even after the 50 ms pause.
  const CommandResult r = service.runExclusive([&](sqlite3* db) {
    auto count = [db] {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "SELECT count(*) FROM seq", -1, &st, nullptr);
      sqlite3_step(st);
      const int n = sqlite3_column_int(st, 0);
      sqlite3_finalize(st);
      return n;
    };
    seenAtStart = count();
    std::thread late([&] { send(20, 40); });
    late.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    seenAtEnd = count();
    return CommandResult::ok(seenAtEnd);
  });
  EXPECT_TRUE(r.isOk());
  EXPECT_EQ(seenAtStart, 20);
  EXPECT_EQ(seenAtEnd, 20);
  ASSERT_TRUE(
      waitUntil([&] { return std::all_of(answers.begin(), answers.end(), [](auto& a) { return a.has_value(); }); }));
  // Once the job returns, the queued writes run: 20 + 20 = 40.
  EXPECT_EQ(select("SELECT count(*) AS c FROM seq")[0].toObject()["c"].toInt(), 40);

  // A job that leaves its transaction open loses it and fails; later writes are kept.
  const CommandResult open = service.runExclusive([](sqlite3* db) {
    // The BEGIN is never ended; endCall rolls it back after the job and turns its ok into a
    // failure.
    sqlite3_exec(db, "BEGIN; INSERT INTO seq VALUES (-1)", nullptr, nullptr, nullptr);
    return CommandResult::ok();
  });
  EXPECT_FALSE(open.isOk());
  execute("INSERT INTO seq VALUES (100)");
  EXPECT_EQ(select("SELECT count(*) AS c FROM seq WHERE n < 0")[0].toObject()["c"].toInt(), 0);
  // 40 earlier rows plus 100 make 41; the -1 went with the rollback.
  EXPECT_EQ(select("SELECT count(*) AS c FROM seq")[0].toObject()["c"].toInt(), 41);
}

TEST_F(SqlServiceTest, ConcurrentCallersEachKeepTheirOwnOrder) {
  load();
  execute("CREATE TABLE log (caller INTEGER, n INTEGER)");
  constexpr int kCallers = 4, kEach = 100;
  std::atomic<int> answered{0};
  std::vector<std::thread> callers;
  // Four threads dispatch at once; rows from different callers may interleave, but each caller's
  // own rows must keep their order.
  for (int c = 0; c < kCallers; ++c)
    callers.emplace_back([&, c] {
      for (int n = 0; n < kEach; ++n)
        registry.dispatch(
            "db_execute",
            json(QString(R"j({"sql":"INSERT INTO log VALUES ($1, $2)","params":[%1,%2]})j").arg(c).arg(n)), {"main"},
            nullptr, [&](const CommandResult& r) {
              EXPECT_TRUE(r.isOk());
              ++answered;
            });
    });
  for (auto& t : callers) t.join();
  ASSERT_TRUE(waitUntil([&] { return answered == kCallers * kEach; }));
  for (int c = 0; c < kCallers; ++c) {
    // rowid follows insert order, so each caller's n must read 0 to 99 in sequence.
    const QJsonArray rows = select("SELECT n FROM log WHERE caller = $1 ORDER BY rowid", QString("[%1]").arg(c));
    ASSERT_EQ(rows.size(), kEach);
    for (int n = 0; n < kEach; ++n) EXPECT_EQ(rows.at(n).toObject().value("n").toInt(), n);
  }
}

TEST_F(SqlServiceTest, CloseEndsTheConnectionAndLoadOpensItAgain) {
  load();
  execute("CREATE TABLE k (v)");
  ok("db_close");
  // The message comes from run, which checks the connection before anything else.
  EXPECT_EQ(error("db_execute", R"j({"sql":"INSERT INTO k VALUES (1)"})j"), "O banco de dados não está aberto.");
  load();
  execute("INSERT INTO k VALUES (1)");
  EXPECT_EQ(select("SELECT * FROM k").size(), 1);
}

}  // namespace

// The reports' sums: a small history in São Paulo's clock change of 4 November 2018, when
// 00:00 local (03:00 UTC) became 01:00.
class ReportSumsTest : public SqlServiceTest {
 protected:
  // One minute in milliseconds, the unit of every time in these tables.
  static constexpr qint64 kMin = 60'000;
  static constexpr qint64 kChange = 1'541'300'400'000;  // 2018-11-04 03:00 UTC
  // Each span is [from, to, offset in ms] in JSON: -3 hours before kChange and -2 hours after it,
  // up to 2^53 - 1.
  const QString spans = QString("[[0,%1,-10800000],[%1,9007199254740991,-7200000]]").arg(kChange);

  ReportSumsTest() {
    load();
    // Session 'gone' points at a task that does not exist; task b has no program_exe.
    execute(
        "CREATE TABLE tasks (id TEXT PRIMARY KEY, client_id TEXT, program_exe TEXT);"
        "CREATE TABLE time_sessions (id TEXT PRIMARY KEY, task_id TEXT);"
        "CREATE TABLE time_segments (id INTEGER PRIMARY KEY, task_id TEXT, kind TEXT, started_at INT, ended_at INT);"
        "CREATE TABLE window_events (id INTEGER PRIMARY KEY, session_id TEXT, label TEXT, category TEXT, exe TEXT,"
        " app_id TEXT, started_at INT, ended_at INT);"
        "INSERT INTO tasks VALUES ('a', 'c1', 'Krita.exe'), ('b', 'c2', NULL);"
        "INSERT INTO time_sessions VALUES ('sa1', 'a'), ('sa2', 'a'), ('sb', 'b'), ('gone', 'deleted-task');");
  }
  void segment(const char* task, const char* kind, qint64 from, qint64 to) {
    execute("INSERT INTO time_segments (task_id, kind, started_at, ended_at) VALUES ($1, $2, $3, $4)",
            QString(R"(["%1","%2",%3,%4])").arg(task, kind).arg(from).arg(to));
  }
  // A null category is written as JSON null; app_id is always NULL here.
  void flow(const char* session, const char* label, const char* category, const char* exe, qint64 from, qint64 ms) {
    execute(
        "INSERT INTO window_events (session_id, label, category, exe, app_id, started_at, ended_at)"
        " VALUES ($1, $2, $3, $4, NULL, $5, $6)",
        QString(R"(["%1","%2",%3,"%4",%5,%6])")
            .arg(session, label, category ? QString("\"%1\"").arg(category) : "null", exe)
            .arg(from)
            .arg(from + ms));
  }
  // With no client given, clientId is JSON null.
  QJsonObject sums(qint64 start, const QString& client = "null") {
    return ok("report_sums", QString(R"({"start":%1,"clientId":%2,"spans":%3})").arg(start).arg(client, spans))
        .toObject();
  }
  // Each grid is a flat array of 7 × 24 hours, read at weekday × 24 + hour.
  static double cell(const QJsonObject& s, const char* grid, int weekday, int hour) {
    return s[grid].toArray().at(weekday * 24 + hour).toDouble();
  }
};

TEST_F(ReportSumsTest, TimeLandsOnTheHoursOfTheLocalClockAndIsClippedAtTheStart) {
  // 30 minutes fall at offset -3 hours and 30 at -2, so they land on Saturday 23:00 and Sunday
  // 01:00.
  segment("a", "active", kChange - 30 * kMin, kChange + 30 * kMin);  // Saturday 23:30 → Sunday 01:30 local
  segment("a", "away", kChange + 60 * kMin, kChange + 100 * kMin);   // Sunday 02:00–02:40
  segment("b", "support", kChange + 120 * kMin, kChange + 130 * kMin);
  segment("a", "idle", kChange + 200 * kMin, kChange + 205 * kMin);
  segment("deleted-task", "active", kChange, kChange + 60 * kMin);

  QJsonObject s = sums(0);
  // The segment of the missing task adds nothing to "active"; only task a's hour counts.
  EXPECT_EQ(s["kinds"].toObject(), (QJsonObject{{"active", double(60 * kMin)},
                                                {"support", double(10 * kMin)},
                                                {"away", double(40 * kMin)},
                                                {"idle", double(5 * kMin)}}));
  EXPECT_EQ(cell(s, "work", 5, 23), 30 * kMin);  // Saturday = 5 (Monday first)
  EXPECT_EQ(cell(s, "work", 6, 0), 0);           // the hour that never happened
  EXPECT_EQ(cell(s, "work", 6, 1), 30 * kMin);
  EXPECT_EQ(cell(s, "away", 6, 2), 40 * kMin);
  // The support segment, at local 03:00 to 03:10, is expected in the work grid.
  EXPECT_EQ(cell(s, "work", 6, 3), 10 * kMin);

  s = sums(kChange, R"("c1")");  // from 01:00 local on, client c1 only
  // Clipped at the start: only the 30 minutes after kChange count, and task b's support time is
  // left out by the client filter.
  EXPECT_EQ(s["kinds"].toObject()["active"].toDouble(), 30 * kMin);
  EXPECT_EQ(s["kinds"].toObject()["support"].toDouble(), 0);
  EXPECT_EQ(cell(s, "work", 5, 23), 0);
}

TEST_F(ReportSumsTest, WindowFlowGroupsByWhatDecidesItsCategory) {
  flow("sa1", "Pinterest", "refs", "chrome.exe", kChange + 10 * kMin, 4 * kMin);
  flow("sa1", "Pinterest", "refs", "firefox.exe", kChange + 5 * kMin, 2 * kMin);  // earlier: its exe is shown
  flow("sa2", "Pinterest", "refs", "chrome.exe", kChange + 20 * kMin, 1 * kMin);
  flow("sa1", "Krita", nullptr, "Krita.exe", kChange, 6 * kMin);  // stored without a category
  flow("sb", "Krita", nullptr, "Krita.exe", kChange, 3 * kMin);   // another task: another program
  flow("gone", "Pinterest", "refs", "chrome.exe", kChange, 9 * kMin);
  flow("sa2", "Antes", "refs", "x.exe", kChange - 10 * kMin, 15 * kMin);  // clipped to 5 minutes

  // Groups are keyed by label and main executable. The label in category "refs" joins both
  // sessions and both executables, shows the earliest event's executable, and leaves out the
  // 'gone' session. The label without a category splits by task, because task a has a program_exe
  // and task b has none.
  QJsonArray groups = sums(kChange)["flow"].toArray();
  std::map<QString, QJsonObject> by;
  for (const QJsonValue& g : groups) by[g["label"].toString() + "|" + g["mainExe"].toString()] = g.toObject();
  ASSERT_EQ(by.size(), 4u);
  EXPECT_EQ(by["Pinterest|"], (QJsonObject{{"label", "Pinterest"},
                                           {"category", "refs"},
                                           {"exe", "firefox.exe"},
                                           {"appId", QJsonValue()},
                                           {"mainExe", QJsonValue()},
                                           {"ms", double(7 * kMin)},
                                           {"sessions", 2},
                                           {"firstAt", double(kChange + 5 * kMin)}}));
  EXPECT_EQ(by["Krita|Krita.exe"]["ms"].toDouble(), 6 * kMin);
  EXPECT_TRUE(by["Krita|Krita.exe"]["category"].isNull());
  EXPECT_EQ(by["Krita|"]["ms"].toDouble(), 3 * kMin);
  EXPECT_EQ(by["Antes|"]["ms"].toDouble(), 5 * kMin);
}

TEST_F(ReportSumsTest, BadSpansAreRefused) {
  // A span of two numbers, with no offset, is refused with its own message.
  EXPECT_EQ(error("report_sums", R"({"start":0,"spans":[[1,2]]})"),
            "Os trechos de fuso devem ter início, fim e diferença.");
}
