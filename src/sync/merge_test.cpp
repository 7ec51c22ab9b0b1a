// The merge rules on the real schema: which of two changes wins, what a deletion does, how a
// change that arrives before its row waits, and what happens to rows a deletion leaves
// pointing at nothing.
#include "sync/merge.h"
#include "sync_fixture.h"

#include <QDir>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace nuvra::sync::test {
namespace {

using bridge::CommandResult;

class MergeTest : public ::testing::Test {
 protected:
  QTemporaryDir drive;
  SimClock clock;
  // This computer is "b": a change from "a" at the same instant loses, one from "c" wins.
  Computer pc{QStringLiteral("b"), drive.path(), clock};

  void at(qint64 ts) { clock.now = ts; }

  MergeResult apply(std::vector<Entry> entries) {
    MergeResult result;
    sortEntries(entries);
    pc.sql().runExclusive([&](sqlite3* db) {
      Sql sql(db);
      result = applyEntries(sql, entries, pc.device);
      return CommandResult::ok();
    });
    return result;
  }

  QJsonValue title(const QString& id = QStringLiteral("t1")) {
    return pc.value(QStringLiteral("SELECT title FROM tasks WHERE id = ?"), {id});
  }

  // A task created here at `ts` with `title`.
  void localTask(qint64 ts, const QString& title, const QString& id = QStringLiteral("t1")) {
    at(ts);
    pc.exec(QStringLiteral(
                "INSERT INTO tasks (id, title, status_id, created_at, updated_at) VALUES (?, ?, 'st-todo', 1, 1)"),
            {id, title});
  }
};

QJsonObject taskRow(const QString& id, const QString& title, const QString& status = QStringLiteral("st-todo")) {
  return {{"id", id},        {"title", title}, {"status_id", status}, {"created_at", 1},
          {"updated_at", 1}, {"priority", 1},  {"position", 0}};
}

Entry col(const QString& col, qint64 ts, const QString& dev, const QJsonValue& v,
          const QString& id = QStringLiteral("t1")) {
  return {QStringLiteral("tasks"), id, col, {ts, dev}, v};
}
Entry star(qint64 ts, const QString& dev, const QString& title, const QString& id = QStringLiteral("t1")) {
  return {QStringLiteral("tasks"), id, QStringLiteral("*"), {ts, dev}, taskRow(id, title)};
}
Entry del(qint64 ts, const QString& dev, const QString& id = QStringLiteral("t1")) {
  return {QStringLiteral("tasks"), id, QStringLiteral("~del"), {ts, dev}, QJsonValue::Null};
}

// Local history: the task made at 100 and retitled "B" at 200. Each case sends entries and
// says what the title must be (undefined: the row is gone).
TEST_F(MergeTest, WhoWinsAColumnAndTheRowsExistence) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    QJsonValue expected;
  };
  const QJsonValue gone(QJsonValue::Undefined);
  const std::vector<Case> cases = {
      {"a later change of the column wins", {col("title", 300, "a", "A")}, "A"},
      {"an older change of the column loses", {col("title", 150, "a", "A")}, "B"},
      {"at equal instants the smaller device loses", {col("title", 200, "a", "A")}, "B"},
      {"at equal instants the greater device wins", {col("title", 200, "c", "C")}, "C"},
      {"a deletion removes the row", {del(300, "a")}, gone},
      {"a deletion older than the row's creation is ignored", {del(50, "a")}, "B"},
      {"a change after a deletion never revives the row", {del(300, "a"), col("title", 400, "c", "C")}, gone},
      {"a change newer than the deletion outlives it until a re-creation",
       {col("title", 400, "c", "C"), del(300, "a"), star(350, "a", "Novo")},
       "C"},
      {"a re-creation after the deletion brings it back", {del(300, "a"), star(400, "a", "Novo")}, "Novo"},
      {"a creation older than the deletion stays deleted", {del(300, "a"), star(250, "c", "Velho")}, gone},
      {"an older whole row does not undo a newer column", {star(150, "a", "A")}, "B"},
      {"a whole row newer than the column replaces it", {star(250, "a", "A")}, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc.exec(QStringLiteral("DELETE FROM sync_meta WHERE key = 'applying'"));
    pc.exec(QStringLiteral("DELETE FROM tasks"));
    pc.exec(QStringLiteral("DELETE FROM sync_clock WHERE tbl = 'tasks'"));
    pc.exec(QStringLiteral("DELETE FROM sync_orphans"));
    localTask(100, QStringLiteral("primeiro"));
    at(200);
    pc.exec(QStringLiteral("UPDATE tasks SET title = 'B' WHERE id = 't1'"));
    apply(c.entries);
    EXPECT_EQ(title(), c.expected);
  }
}

TEST_F(MergeTest, AWholeRowTakesTheColumnsItIsNewerThan) {
  localTask(100, QStringLiteral("primeiro"));
  at(200);
  pc.exec(QStringLiteral("UPDATE tasks SET title = 'B', priority = 3 WHERE id = 't1'"));
  at(150);
  pc.exec(QStringLiteral("UPDATE tasks SET due_date = '2026-01-01' WHERE id = 't1'"));
  // A copy of the row dated 180 (the row created on both computers): newer than the row's
  // creation and than due_date's change, older than title's and priority's.
  QJsonObject row = taskRow("t1", "A");
  row.insert("priority", 2);
  row.insert("due_date", "2030-05-05");
  const MergeResult r = apply({{QStringLiteral("tasks"), QStringLiteral("t1"), QStringLiteral("*"), {180, "a"}, row}});
  EXPECT_EQ(r.applied, 1);
  EXPECT_EQ(title(), QJsonValue("B"));
  EXPECT_EQ(pc.value("SELECT priority FROM tasks"), QJsonValue(3));
  EXPECT_EQ(pc.value("SELECT due_date FROM tasks"), QJsonValue("2030-05-05"));
  // The received clocks are written as sent (pending 0); no trigger recorded anything.
  EXPECT_EQ(pc.value("SELECT ts || dev || pending FROM sync_clock WHERE tbl = 'tasks' AND col = '*'"),
            QJsonValue("180a0"));
  EXPECT_EQ(pc.value("SELECT count(*) FROM sync_clock WHERE tbl = 'tasks' AND pending <> 0"), QJsonValue(3));
  EXPECT_EQ(pc.value("SELECT count(*) FROM sync_meta WHERE key = 'applying'"), QJsonValue(0));
}

TEST_F(MergeTest, AChangeBeforeItsRowWaitsAsAnOrphan) {
  // The change of title (500) arrives in an earlier pass than the row (400): it waits.
  MergeResult first = apply({col("title", 500, "c", "Do órfão", "t9"), col("priority", 300, "c", 4, "t9")});
  EXPECT_EQ(first.applied, 0);
  EXPECT_EQ(pc.value("SELECT count(*) FROM sync_orphans WHERE id = 't9'"), QJsonValue(2));
  EXPECT_EQ(title("t9"), QJsonValue(QJsonValue::Undefined));

  MergeResult second = apply({star(400, "a", "Da linha", "t9")});
  EXPECT_EQ(second.applied, 1);
  EXPECT_EQ(title("t9"), QJsonValue("Do órfão"));                                    // newer than the row
  EXPECT_EQ(pc.value("SELECT priority FROM tasks WHERE id = 't9'"), QJsonValue(1));  // older: the row's own
  EXPECT_EQ(pc.value("SELECT count(*) FROM sync_orphans"), QJsonValue(0));
  EXPECT_EQ(pc.value("SELECT ts FROM sync_clock WHERE id = 't9' AND col = 'title'"), QJsonValue(500));

  // A change newer than a deletion waits too: when the row is created again (here by a copy
  // dated between the two), it applies, as it does where the new row came first.
  localTask(100, QStringLiteral("t7 antes"), QStringLiteral("t7"));
  apply({del(300, "a", "t7")});
  apply({col("title", 400, "c", "Depois", "t7")});
  EXPECT_EQ(title("t7"), QJsonValue(QJsonValue::Undefined));  // never revives the row by itself
  apply({star(350, "a", "Recriada", "t7")});
  EXPECT_EQ(title("t7"), QJsonValue("Depois"));

  // This computer's own change, newer than a deletion that arrives before it was sent,
  // survives the deletion and goes out once the row is created again.
  localTask(100, QStringLiteral("t6 antes"), QStringLiteral("t6"));
  at(400);
  pc.exec("UPDATE tasks SET title = 'Minha' WHERE id = 't6'");
  apply({del(300, "a", "t6")});
  EXPECT_EQ(title("t6"), QJsonValue(QJsonValue::Undefined));
  apply({star(350, "a", "Recriada", "t6")});
  EXPECT_EQ(title("t6"), QJsonValue("Minha"));
  EXPECT_EQ(pc.value("SELECT ts || dev || pending FROM sync_clock WHERE id = 't6' AND col = 'title'"),
            QJsonValue("400b1"));

  // A deletion drops what waits for its row.
  apply({col("title", 700, "c", "x", "t8")});
  apply({del(800, "a", "t8")});
  EXPECT_EQ(pc.value("SELECT count(*) FROM sync_orphans"), QJsonValue(0));
}

TEST_F(MergeTest, ARowThatCannotBeWrittenKeepsNoClockSoItCanStillCome) {
  QJsonObject broken = taskRow("t2", "x");
  broken.remove("title");  // NOT NULL
  MergeResult r = apply({{QStringLiteral("tasks"), QStringLiteral("t2"), QStringLiteral("*"), {100, "a"}, broken}});
  EXPECT_EQ(r.failed, 1);
  EXPECT_TRUE(r.notes.join("").contains("sync: não inseriu"));
  EXPECT_EQ(pc.value("SELECT count(*) FROM sync_clock WHERE id = 't2'"), QJsonValue(0));
  r = apply({star(100, "a", "Inteira", "t2")});
  EXPECT_EQ(r.failed, 0);
  EXPECT_EQ(title("t2"), QJsonValue("Inteira"));
}

TEST_F(MergeTest, LocalSettingsAndUnknownColumnsAreNeverApplied) {
  apply({{QStringLiteral("settings"),
          QStringLiteral("island.pos"),
          QStringLiteral("*"),
          {100, "a"},
          QJsonObject{{"key", "island.pos"}, {"value", "[1,2]"}}},
         {QStringLiteral("settings"),
          QStringLiteral("timer.idleMinutes"),
          QStringLiteral("*"),
          {100, "a"},
          QJsonObject{{"key", "timer.idleMinutes"}, {"value", "7"}}},
         col("no_such_column", 900, "a", 1)});
  EXPECT_EQ(pc.value("SELECT count(*) FROM settings WHERE key = 'island.pos'"), QJsonValue(0));
  EXPECT_EQ(pc.value("SELECT value FROM settings WHERE key = 'timer.idleMinutes'"), QJsonValue("7"));
}

// A deletion elsewhere leaves this computer's rows pointing at nothing: they are corrected,
// and the correction is recorded as this computer's change, dated just after the value it
// corrects (set at 100 here), so every computer ends the same.
TEST_F(MergeTest, DeletingAReferencedRowCorrectsTheRowsThatPointAtIt) {
  at(100);
  pc.exec(
      "INSERT INTO statuses (id, name, color, position, kind) VALUES ('s-x', 'Fazendo 2', '#000', 9, 'doing'),"
      " ('s-y', 'Outro', '#000', 0, 'doing'), ('s-z', 'Só', '#000', 0, 'lonely')");
  pc.exec("INSERT INTO clients (id, name, color, created_at) VALUES ('c1', 'Cliente', '#000', 1)");
  pc.exec("INSERT INTO projects (id, name, client_id, color, created_at) VALUES ('p1', 'Proj', 'c1', '#000', 1)");
  pc.exec(
      "INSERT INTO tasks (id, title, status_id, client_id, project_id, created_at, updated_at) VALUES "
      "('t1', 'a', 's-x', 'c1', 'p1', 1, 1), ('t2', 'b', 's-z', NULL, NULL, 1, 1)");
  pc.exec("UPDATE sync_clock SET pending = 0");
  at(500);
  auto gone = [](const char* table, const char* id) {
    return Entry{table, id, QStringLiteral("~del"), {400, "a"}, QJsonValue::Null};
  };
  const MergeResult r = apply({gone("clients", "c1"), gone("statuses", "s-x"), gone("statuses", "s-z")});
  EXPECT_EQ(r.failed, 0);
  const auto t1 = pc.rows("SELECT status_id, client_id, project_id FROM tasks WHERE id = 't1'");
  ASSERT_EQ(t1.size(), 1u);
  EXPECT_EQ(t1[0], (QJsonArray{"st-doing", QJsonValue::Null, "p1"}));  // a seed status of the same kind first
  EXPECT_EQ(pc.value("SELECT status_id FROM tasks WHERE id = 't2'"), QJsonValue("st-todo"));
  EXPECT_EQ(pc.value("SELECT client_id FROM projects WHERE id = 'p1'"), QJsonValue::Null);
  const auto pending =
      pc.rows("SELECT tbl || '.' || id || '.' || col, ts, dev FROM sync_clock WHERE pending = 1 ORDER BY 1");
  ASSERT_EQ(pending.size(), 4u);
  EXPECT_EQ(pending[0], (QJsonArray{"projects.p1.client_id", 101, "b"}));
  EXPECT_EQ(pending[1], (QJsonArray{"tasks.t1.client_id", 101, "b"}));
  EXPECT_EQ(pending[2], (QJsonArray{"tasks.t1.status_id", 101, "b"}));
  EXPECT_EQ(pending[3], (QJsonArray{"tasks.t2.status_id", 101, "b"}));
  EXPECT_EQ(r.changed.at("tasks").size(), 2);
}

TEST_F(MergeTest, AReceivedRegistryDeletionNamesTheFileToRemove) {
  at(100);
  pc.exec("INSERT INTO sync_files (rel, size, drive_id, created_at) VALUES ('tasks/t1/a.png', 3, 'f1', 1)");
  const MergeResult r = apply({{QStringLiteral("sync_files"),
                                QStringLiteral("tasks/t1/a.png"),
                                QStringLiteral("~del"),
                                {200, "a"},
                                QJsonValue::Null}});
  EXPECT_EQ(r.removedFiles, QStringList{"tasks/t1/a.png"});
  // Deleted while applying: the Drive copy is not queued for deletion a second time here.
  EXPECT_EQ(pc.value("SELECT count(*) FROM sync_trash"), QJsonValue(0));
}

}  // namespace
}  // namespace nuvra::sync::test
