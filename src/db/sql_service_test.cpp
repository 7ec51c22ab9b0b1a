#include "db.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

using namespace nuvra;
using bridge::CommandResult;
using nuvra::test::waitUntil;

namespace {

QJsonValue json(const QString& text) {
  QJsonValue v;
  EXPECT_TRUE(bridge::fromJsonText(text, v)) << text.toStdString();
  return v;
}

// A service on a temporary data directory, called through the registry exactly as the
// documents call it.
class SqlServiceTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  bridge::CommandRegistry registry;
  db::SqlService service{dir.path()};
  QObject replyContext;

  SqlServiceTest() { db::registerCommands(registry, service, dir.path()); }

  CommandResult call(const QString& name, const QString& argsJson = "{}", const QString& window = "main") {
    std::optional<CommandResult> out;
    registry.dispatch(name, json(argsJson), {window}, &replyContext, [&](const CommandResult& r) { out = r; });
    EXPECT_TRUE(waitUntil([&] { return out.has_value(); })) << name.toStdString();
    return out.value_or(CommandResult::fail("sem resposta"));
  }
  QJsonValue ok(const QString& name, const QString& argsJson = "{}") {
    CommandResult r = call(name, argsJson);
    EXPECT_TRUE(r.isOk()) << name.toStdString() << " " << argsJson.toStdString() << ": " << r.error().toStdString();
    return r.value();
  }
  QString error(const QString& name, const QString& argsJson) {
    CommandResult r = call(name, argsJson);
    EXPECT_FALSE(r.isOk()) << argsJson.toStdString();
    return r.error();
  }
  // The rows of every block as objects keyed by column name, as the document reads them.
  QJsonArray select(const QString& sql, const QString& params = "[]") {
    QJsonArray out;
    const QJsonArray blocks =
        ok("db_select", QString(R"j({"sql":%1,"params":%2})j").arg(bridge::toJsonText(sql), params)).toArray();
    for (const QJsonValue& block : blocks) {
      const QJsonArray columns = block["columns"].toArray();
      for (const QJsonValue& values : block["rows"].toArray()) {
        QJsonObject row;
        for (qsizetype i = 0; i < columns.size(); ++i) row.insert(columns[i].toString(), values[i]);
        out.append(row);
      }
    }
    return out;
  }
  QJsonObject execute(const QString& sql, const QString& params = "[]") {
    return ok("db_execute", QString(R"j({"sql":%1,"params":%2})j").arg(bridge::toJsonText(sql), params)).toObject();
  }
  void load() { ok("db_load", R"j({"connection":"sqlite:nuvra.db"})j"); }
};

TEST_F(SqlServiceTest, LoadOpensTheFileInTheDataDirectoryWithWalAndForeignKeys) {
  load();
  EXPECT_TRUE(QFile::exists(dir.filePath("nuvra.db")));
  EXPECT_EQ(select("PRAGMA journal_mode").at(0).toObject().value("journal_mode").toString(), "wal");
  EXPECT_EQ(select("PRAGMA foreign_keys").at(0).toObject().value("foreign_keys").toInt(), 1);
  EXPECT_GT(select("PRAGMA busy_timeout").at(0).toObject().value("timeout").toInt(), 0);
  load();  // the same file again: still the one connection
  execute("CREATE TABLE t (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES t(id))");
  EXPECT_EQ(error("db_execute", R"j({"sql":"INSERT INTO t VALUES (1, 99)"})j"), "FOREIGN KEY constraint failed");
}

TEST_F(SqlServiceTest, RefusesConnectionsOutsideTheDataDirectory) {
  for (const char* connection : {"nuvra.db", "sqlite:", "sqlite:../fora.db", "sqlite:/tmp/fora.db", "sqlite:a/b.db",
                                 "sqlite:.oculto", "postgres:nuvra"}) {
    const QString text = error("db_load", QString(R"j({"connection":"%1"})j").arg(connection));
    EXPECT_TRUE(text.startsWith("Conexão de banco inválida")) << connection << ": " << text.toStdString();
  }
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(SqlServiceTest, AFileThatIsNotADatabaseFailsAndIsLeftUntouched) {
  QByteArray noise(8192, '\0');
  for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
  QFile f(dir.filePath("nuvra.db"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(noise);
  f.close();

  EXPECT_EQ(error("db_load", R"j({"connection":"sqlite:nuvra.db"})j"), "file is not a database");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), noise);
  EXPECT_FALSE(QFile::exists(dir.filePath("nuvra.db-wal")));
  EXPECT_EQ(error("db_select", R"j({"sql":"SELECT 1"})j"), "O banco de dados não está aberto.");
}

struct BindCase {
  const char* name;
  const char* param;  // JSON text of the one parameter
  const char* type;   // what SQLite stored
  const char* value;  // JSON text of the value read back
};
void PrintTo(const BindCase& c, std::ostream* os) { *os << c.name; }

class Binding : public SqlServiceTest, public ::testing::WithParamInterface<BindCase> {};

TEST_P(Binding, ParametersAreBoundByTheirJsonTypeAndReadBackAsTheSame) {
  const BindCase& c = GetParam();
  load();
  execute("CREATE TABLE v (x)");
  execute("INSERT INTO v VALUES ($1)", QString("[%1]").arg(c.param));
  const QJsonObject row = select("SELECT typeof(x) AS t, x FROM v").at(0).toObject();
  EXPECT_EQ(row.value("t").toString(), c.type);
  EXPECT_EQ(bridge::toJsonText(row.value("x")), c.value);
}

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
                      BindCase{"control_chars", R"j("\u0001\u001f")j", "text", R"j("\u0001\u001f")j"}));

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
  EXPECT_EQ(call("db_select", R"j({"sql":"SELECT 1 AS a; SELECT 2 AS b WHERE 0; SELECT 'x' AS c, 4 AS d UNION ALL SELECT 'y', 5"})j")
                .jsonText(),
            R"j([{"columns":["a"],"rows":[[1]]},{"columns":["c","d"],"rows":[["x",4],["y",5]]}])j");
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
  EXPECT_EQ(select("SELECT * FROM c WHERE i = $1", "[4]").size(), 0);
}

TEST_F(SqlServiceTest, ALongAnswerGoesInPartsAheadOfTheResultThatTogetherHoldEveryRowInOrder) {
  load();
  // 3,000 rows of some 400 bytes: a few parts of a megabyte.
  const QString sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                      "SELECT i, printf('%.400c', 'x') AS t FROM n; SELECT 'fim' AS f";
  QStringList parts;
  std::optional<CommandResult> result;
  bridge::CallContext context{"main", [&](const QString& part) {
                                EXPECT_FALSE(result.has_value()) << "a part after the result";
                                parts << part;
                              }};
  registry.dispatch("db_select", json(QString(R"j({"sql":%1})j").arg(bridge::toJsonText(sql))), context,
                    &replyContext, [&](const CommandResult& r) { result = r; });
  ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
  ASSERT_TRUE(result->isOk()) << result->error().toStdString();
  EXPECT_GE(parts.size(), 1);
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
  EXPECT_EQ(execute("INSERT INTO e (v) VALUES ($1), ($2)", R"j(["a","b"])j"),
            (QJsonObject{{"rowsAffected", 2}, {"lastInsertId", 2}}));
  EXPECT_EQ(execute("UPDATE e SET v = 'z'").value("rowsAffected").toInt(), 2);
  EXPECT_EQ(execute("DELETE FROM e WHERE id = $1", "[1]").value("rowsAffected").toInt(), 1);
}

TEST_F(SqlServiceTest, EveryStatementOfATextRuns) {
  load();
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
  EXPECT_EQ(bridge::toJsonText(select("SELECT * FROM u")), R"j([{"id":"a","n":1}])j");
}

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
    EXPECT_EQ(r.error(), QString("O comando %1 não está disponível nesta janela.").arg(name));
  }
  EXPECT_FALSE(QFile::exists(dir.filePath("nuvra.db")));
}

TEST_F(SqlServiceTest, StatementsRunInTheOrderTheyArriveWithoutWaitingForAnswers) {
  load();
  execute("CREATE TABLE seq (n INTEGER)");
  // Fire everything at once: each count must see exactly the inserts sent before it.
  constexpr int kCalls = 300;
  std::vector<std::optional<CommandResult>> answers(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    const bool read = i % 3 == 2;
    const QString args = read ? R"j({"sql":"SELECT count(*) AS c FROM seq"})j"
                              : QString(R"j({"sql":"INSERT INTO seq VALUES ($1)","params":[%1]})j").arg(i);
    registry.dispatch(read ? "db_select" : "db_execute", json(args), {"main"}, &replyContext,
                      [&answers, i](const CommandResult& r) { answers[i] = r; });
  }
  ASSERT_TRUE(waitUntil([&] { return std::all_of(answers.begin(), answers.end(), [](auto& a) { return a.has_value(); }); }));
  int inserted = 0;
  for (int i = 0; i < kCalls; ++i) {
    ASSERT_TRUE(answers[i]->isOk()) << answers[i]->error().toStdString();
    if (i % 3 == 2) EXPECT_EQ(answers[i]->value()[0]["rows"][0][0].toInt(), inserted) << i;
    else ++inserted;
  }
}

TEST_F(SqlServiceTest, ConcurrentCallersEachKeepTheirOwnOrder) {
  load();
  execute("CREATE TABLE log (caller INTEGER, n INTEGER)");
  constexpr int kCallers = 4, kEach = 100;
  std::atomic<int> answered{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c)
    callers.emplace_back([&, c] {
      for (int n = 0; n < kEach; ++n)
        registry.dispatch("db_execute",
                          json(QString(R"j({"sql":"INSERT INTO log VALUES ($1, $2)","params":[%1,%2]})j").arg(c).arg(n)),
                          {"main"}, nullptr, [&](const CommandResult& r) {
                            EXPECT_TRUE(r.isOk());
                            ++answered;
                          });
    });
  for (auto& t : callers) t.join();
  ASSERT_TRUE(waitUntil([&] { return answered == kCallers * kEach; }));
  for (int c = 0; c < kCallers; ++c) {
    const QJsonArray rows = select("SELECT n FROM log WHERE caller = $1 ORDER BY rowid", QString("[%1]").arg(c));
    ASSERT_EQ(rows.size(), kEach);
    for (int n = 0; n < kEach; ++n) EXPECT_EQ(rows.at(n).toObject().value("n").toInt(), n);
  }
}

TEST_F(SqlServiceTest, CloseEndsTheConnectionAndLoadOpensItAgain) {
  load();
  execute("CREATE TABLE k (v)");
  ok("db_close");
  EXPECT_EQ(error("db_execute", R"j({"sql":"INSERT INTO k VALUES (1)"})j"), "O banco de dados não está aberto.");
  load();
  execute("INSERT INTO k VALUES (1)");
  EXPECT_EQ(select("SELECT * FROM k").size(), 1);
}

}  // namespace
