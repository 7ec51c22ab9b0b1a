// The property the engine exists for: whatever the computers do, in whatever order, with
// whatever the network does to their passes, once the network behaves and everyone has
// synced, every computer holds the same data, and every change the rules say should win
// is there.
//
// Each run draws a few computers (real databases with the page's schema and triggers, some
// with their clocks ahead or behind), random creations, edits and deletions across several
// replicated tables, random passes with injected faults (failed calls, answers lost after
// the write, repeated and reordered listings, user writes landing in the middle of a pass),
// then fault-free passes until nothing is pending. The changes are logged with the clocks
// the triggers gave them; the expected end state is computed from that log alone.
//
//   NUVRA_SYNC_RUNS=500 build/src/sync/nuvra_sync_tests --gtest_filter='SyncProperty.*'
//   NUVRA_SYNC_SEED=1234 …   (repeat one run; a failure prints its seed)
#include "sync_fixture.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

namespace nuvra::sync::test {
namespace {

struct Op {
  enum Kind { insert, update, remove } kind;
  QString table, key, col;  // col: for updates
  QJsonObject row;          // inserts: the values written
  QJsonValue value;         // updates
  Clock clock;
  int computer = 0;
};

bool opNewer(const Op& a, const Op& b) { return newer(a.clock, b.clock); }

class Simulation {
 public:
  Simulation(quint64 seed, const QString& driveDir) : random_(seed) {
    const int n = 2 + int(random_() % 3);
    for (int i = 0; i < n; ++i) {
      // Some clocks run ahead or behind by up to a few seconds: timestamps collide and cross.
      const qint64 skew = random_() % 3 == 0 ? qint64(random_() % 8001) - 4000 : 0;
      pcs_.push_back(std::make_unique<Computer>(QStringLiteral("pc%1").arg(char('a' + i)), driveDir, clock_, skew));
    }
  }

  void run(int steps) {
    // Everyone links first (the first makes the folder, the others have no data of their own).
    for (auto& pc : pcs_)
      ASSERT_EQ(pc->engine().runPass(), PassOutcome::completed) << pc->engine().state().lastError.toStdString();
    for (int s = 0; s < steps; ++s) {
      const int what = int(random_() % 10);
      Computer& pc = *pcs_[random_() % pcs_.size()];
      if (what < 6) {
        edit(pc, 1 + int(random_() % 3));
      } else {
        faultyPass(pc);
      }
      // Often no time passes at all: changes on two computers share an instant.
      clock_.advance(random_() % 3 == 0 ? 0 : qint64(random_() % 40));
    }
  }

  // Fault-free rounds until a full round in which nobody sent anything and nothing waits to
  // be sent: then every computer has read everything.
  void settle() {
    for (auto& pc : pcs_) pc->remote().setFaults({});
    auto sent = [this] {
      qint64 n = 0;
      for (auto& pc : pcs_)
        n += pc->value("SELECT CAST(value AS INTEGER) FROM sync_meta WHERE key = 'seq'").toInteger();
      return n;
    };
    for (int round = 0; round < 12; ++round) {
      const qint64 before = sent();
      for (auto& pc : pcs_) {
        clock_.advance(5);
        ASSERT_EQ(pc->engine().runPass(), PassOutcome::completed) << pc->engine().state().lastError.toStdString();
      }
      bool quiet = sent() == before;
      for (auto& pc : pcs_) quiet &= pc->value("SELECT count(*) FROM sync_clock WHERE pending <> 0").toInt() == 0;
      if (quiet) return;
    }
    QStringList pending;
    for (auto& pc : pcs_)
      for (const QJsonArray& r :
           pc->rows("SELECT tbl, id, col, ts, dev, pending FROM sync_clock WHERE pending <> 0 LIMIT 5"))
        pending << pc->device + ": " + QJsonDocument(r).toJson(QJsonDocument::Compact);
    ADD_FAILURE() << "still sending after 12 fault-free rounds:\n  " << pending.join("\n  ").toStdString();
  }

  // Each computer's clocks and orphans of a row, for a failure's message.
  std::string clocks(const QString& table, const QString& key) {
    std::string out;
    for (auto& pc : pcs_) {
      out += "    " + pc->device.toStdString() + ":";
      for (const QJsonArray& r :
           pc->rows("SELECT col, ts, dev, pending FROM sync_clock WHERE tbl = ? AND id = ? ORDER BY col", {table, key}))
        out += " " + QJsonDocument(r).toJson(QJsonDocument::Compact).toStdString();
      for (const QJsonArray& r :
           pc->rows("SELECT col, ts, dev FROM sync_orphans WHERE tbl = ? AND id = ?", {table, key}))
        out += " orphan" + QJsonDocument(r).toJson(QJsonDocument::Compact).toStdString();
      out += "\n";
    }
    return out;
  }

  void check() {
    const QStringList first = pcs_[0]->content();
    for (std::size_t i = 1; i < pcs_.size(); ++i) {
      const QStringList other = pcs_[i]->content();
      if (other == first) continue;
      QStringList onlyFirst, onlyOther;
      for (const QString& l : first)
        if (!other.contains(l)) onlyFirst << l;
      for (const QString& l : other)
        if (!first.contains(l)) onlyOther << l;
      ADD_FAILURE() << "pca and " << pcs_[i]->device.toStdString() << " differ\n  only pca:\n    "
                    << onlyFirst.join("\n    ").toStdString() << "\n  only " << pcs_[i]->device.toStdString()
                    << ":\n    " << onlyOther.join("\n    ").toStdString();
    }
    checkWinners(*pcs_[0]);
    // Settings of one computer never travel.
    for (std::size_t i = 0; i < pcs_.size(); ++i) {
      const auto it = localWrites_.find(int(i));
      const QJsonValue here = pcs_[i]->value("SELECT value FROM settings WHERE key = 'island.sim'");
      EXPECT_EQ(here, it == localWrites_.end() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(it->second))
          << pcs_[i]->device.toStdString();
    }
  }

 private:
  SimClock clock_;
  std::mt19937_64 random_;
  std::vector<std::unique_ptr<Computer>> pcs_;
  std::vector<Op> log_;
  std::map<int, QString> localWrites_;
  int fresh_ = 0;

  template <typename T>
  const T& pick(const std::vector<T>& from) {
    return from[random_() % from.size()];
  }
  QString pick(const QStringList& from) { return from[qsizetype(random_() % quint64(from.size()))]; }
  QString word() {
    static const std::vector<QString> words = {"Logo", "Post", "Vídeo", "Banner", "Capa", "Roteiro", "Ajuste"};
    return pick(words) + QString::number(random_() % 100);
  }
  int index(Computer& pc) {
    for (std::size_t i = 0; i < pcs_.size(); ++i)
      if (pcs_[i].get() == &pc) return int(i);
    return -1;
  }

  Clock clockOf(Computer& pc, const QString& table, const QString& key, const QString& col) {
    const auto r = pc.rows("SELECT ts, dev FROM sync_clock WHERE tbl = ? AND id = ? AND col = ?", {table, key, col});
    EXPECT_EQ(r.size(), 1u) << table.toStdString() << " " << key.toStdString() << " " << col.toStdString();
    return r.empty() ? Clock{} : Clock{r[0][0].toInteger(), r[0][1].toString()};
  }
  QStringList ids(Computer& pc, const QString& sql, const QJsonArray& params = {}) {
    QStringList out;
    for (const QJsonArray& r : pc.rows(sql, params)) out << r[0].toString();
    return out;
  }

  // The row as stored, defaults included: a creation sets every column.
  QJsonObject stored(Computer& pc, const QString& table, const QString& key) {
    QStringList names;
    for (const QJsonArray& c : pc.rows("SELECT name FROM pragma_table_info(?) ORDER BY cid", {table}))
      names << c[0].toString();
    const auto r = pc.rows(
        QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(ident(table), rowKeySql(*replicatedTable(table))), {key});
    return r.empty() ? QJsonObject() : rowObject(names, r[0]);
  }

  void insert(Computer& pc, const QString& table, const QString& key, const QJsonObject& row) {
    QStringList cols, marks;
    QJsonArray params;
    for (auto it = row.begin(); it != row.end(); ++it) {
      cols << ident(it.key());
      marks << "?";
      params << it.value();
    }
    pc.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(ident(table), cols.join(','), marks.join(',')),
            params);
    log_.push_back({Op::insert, table, key, {}, stored(pc, table, key), {}, clockOf(pc, table, key, "*"), index(pc)});
  }
  void update(Computer& pc, const QString& table, const QString& key, const QString& col, const QJsonValue& value) {
    const Table& t = *replicatedTable(table);
    const auto before =
        pc.rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(ident(col), ident(table), rowKeySql(t)), {key});
    if (before.empty() || before[0][0] == value) return;  // a rewrite with the same value records nothing
    pc.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(ident(table), ident(col), rowKeySql(t)),
            {value, key});
    log_.push_back({Op::update, table, key, col, {}, value, clockOf(pc, table, key, col), index(pc)});
  }
  void remove(Computer& pc, const QString& table, const QString& key) {
    const Table& t = *replicatedTable(table);
    pc.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(ident(table), rowKeySql(t)), {key});
    log_.push_back({Op::remove, table, key, {}, {}, {}, clockOf(pc, table, key, "~del"), index(pc)});
  }

  // One to three user actions on one computer, against what that computer has now.
  void edit(Computer& pc, int count) {
    for (int i = 0; i < count; ++i) editOnce(pc);
  }

  void editOnce(Computer& pc) {
    const QStringList tasks = ids(pc, "SELECT id FROM tasks");
    const QStringList clients = ids(pc, "SELECT id FROM clients WHERE id LIKE 'sim-%'");
    const QStringList statuses = ids(pc, "SELECT id FROM statuses");
    const QStringList notes = ids(pc, "SELECT id FROM nb_notes");
    switch (random_() % 12) {
      case 0:
      case 1: {
        // Task ids come from a small pool, so a deleted task is sometimes created again
        // (by this computer or by one that never saw it).
        const QString id = QStringLiteral("t%1").arg(random_() % 8);
        if (tasks.contains(id)) return;
        QJsonObject row{
            {"id", id},        {"title", word()}, {"status_id", pick(statuses)}, {"priority", qint64(random_() % 4)},
            {"created_at", 1}, {"updated_at", 1}};
        if (!clients.isEmpty() && random_() % 2) row.insert("client_id", pick(clients));
        insert(pc, "tasks", id, row);
        return;
      }
      case 2:
      case 3:
      case 4: {
        if (tasks.isEmpty()) return;
        const QString id = pick(tasks);
        switch (random_() % 4) {
          case 0: return update(pc, "tasks", id, "title", word());
          case 1: return update(pc, "tasks", id, "priority", qint64(random_() % 4));
          case 2: return update(pc, "tasks", id, "status_id", pick(statuses));
          default:
            return update(
                pc, "tasks", id, "client_id",
                clients.isEmpty() || random_() % 3 == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(pick(clients)));
        }
      }
      case 5:
        if (tasks.isEmpty()) return;
        return remove(pc, "tasks", pick(tasks));
      case 6: {
        // Clients and statuses are never created again under an old id (a new one is a new id).
        if (random_() % 2 || clients.isEmpty()) {
          const QString id = QStringLiteral("sim-c%1-%2").arg(index(pc)).arg(++fresh_);
          return insert(pc, "clients", id, {{"id", id}, {"name", word()}, {"color", "#3b9eff"}, {"created_at", 5}});
        }
        const QString id = pick(clients);
        if (random_() % 2) return update(pc, "clients", id, "name", word());
        // What the page does: its tasks and projects first let go of the client.
        for (const QString& t : ids(pc, "SELECT id FROM tasks WHERE client_id = ?", {id}))
          update(pc, "tasks", t, "client_id", QJsonValue::Null);
        return remove(pc, "clients", id);
      }
      case 7: {
        const QStringList custom = ids(pc, "SELECT id FROM statuses WHERE id LIKE 'sim-%'");
        if (random_() % 2 || custom.isEmpty()) {
          const QString id = QStringLiteral("sim-s%1-%2").arg(index(pc)).arg(++fresh_);
          return insert(pc, "statuses", id,
                        {{"id", id},
                         {"name", word()},
                         {"color", "#000"},
                         {"position", qint64(random_() % 9)},
                         {"kind", random_() % 2 ? "doing" : "review"}});
        }
        const QString id = pick(custom);
        for (const QString& t : ids(pc, "SELECT id FROM tasks WHERE status_id = ?", {id}))
          update(pc, "tasks", t, "status_id", "st-todo");
        return remove(pc, "statuses", id);
      }
      case 8: {
        // A setting written with the page's upsert; "island.sim" stays on this computer.
        const QString key = pick(std::vector<QString>{"sim.a", "sim.b", "island.sim"});
        const QString value = QStringLiteral("\"%1\"").arg(word());
        const bool exists = !pc.rows("SELECT 1 FROM settings WHERE key = ?", {key}).empty();
        pc.exec(
            "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
            {key, value});
        if (key == "island.sim") {
          localWrites_[index(pc)] = value;
          return;
        }
        if (exists)
          log_.push_back(
              {Op::update, "settings", key, "value", {}, value, clockOf(pc, "settings", key, "value"), index(pc)});
        else
          log_.push_back({Op::insert,
                          "settings",
                          key,
                          {},
                          stored(pc, "settings", key),
                          {},
                          clockOf(pc, "settings", key, "*"),
                          index(pc)});
        return;
      }
      case 9: {
        // A pair key made on several computers at once.
        if (tasks.isEmpty()) return;
        const QString task = pick(tasks);
        const QString tag = random_() % 2 ? "tg-limbo" : "tg-material";
        const QString key = task + "|" + tag;
        if (pc.rows("SELECT 1 FROM task_tags WHERE task_id = ? AND tag_id = ?", {task, tag}).empty())
          return insert(pc, "task_tags", key, {{"task_id", task}, {"tag_id", tag}});
        return remove(pc, "task_tags", key);
      }
      default: {
        const QString id = QStringLiteral("n%1").arg(random_() % 4);
        if (!notes.contains(id))
          return insert(
              pc, "nb_notes", id,
              {{"id", id}, {"title", word()}, {"html", "<p>" + word() + "</p>"}, {"created_at", 1}, {"updated_at", 1}});
        if (random_() % 4 == 0) return remove(pc, "nb_notes", id);
        return update(pc, "nb_notes", id, random_() % 2 ? "html" : "title", word());
      }
    }
  }

  void faultyPass(Computer& pc) {
    FolderRemote::Faults f;
    f.seed = quint32(random_());
    if (random_() % 2) f.failRate = 0.08;
    if (random_() % 2) f.lostAnswerRate = 0.15;
    f.duplicateListings = random_() % 2;
    f.shuffleListings = random_() % 2;
    if (random_() % 3 == 0) {
      // A user write lands in the middle of the pass, between two network calls.
      const int at = 1 + int(random_() % 8);
      auto count = std::make_shared<int>(0);
      f.beforeCall = [this, &pc, at, count](const QString&) {
        if (++*count == at) editOnce(pc);
      };
    }
    pc.remote().setFaults(f);
    pc.engine().runPass();  // may fail: that is the point
    pc.remote().setFaults({});
  }

  std::string history(const std::vector<const Op*>& ops) {
    std::string out;
    for (const Op* op : ops) {
      static const char* kinds[] = {"insert", "update", "delete"};
      out += "    " + std::to_string(op->clock.ts) + " " + op->clock.dev.toStdString() + " " + kinds[op->kind] + " " +
             op->col.toStdString() + " " +
             QJsonDocument(QJsonArray{op->kind == Op::insert ? QJsonValue(op->row) : op->value})
                 .toJson(QJsonDocument::Compact)
                 .toStdString() +
             "\n";
    }
    return out;
  }

  // Every row's existence and every column's value as the newest logged change says.
  void checkWinners(Computer& pc) {
    std::map<std::pair<QString, QString>, std::vector<const Op*>> byRow;
    for (const Op& op : log_) byRow[{op.table, op.key}].push_back(&op);
    for (const auto& [id, ops] : byRow) {
      const auto& [table, key] = id;
      const Op* lastInsert = nullptr;
      const Op* lastRemove = nullptr;
      for (const Op* op : ops) {
        if (op->kind == Op::insert && (!lastInsert || opNewer(*op, *lastInsert))) lastInsert = op;
        if (op->kind == Op::remove && (!lastRemove || opNewer(*op, *lastRemove))) lastRemove = op;
      }
      const bool exists = lastInsert && (!lastRemove || opNewer(*lastInsert, *lastRemove));
      const Table& t = *replicatedTable(table);
      const auto rows = pc.rows(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(ident(table), rowKeySql(t)), {key});
      EXPECT_EQ(!rows.empty(), exists) << table.toStdString() << " " << key.toStdString() << " should "
                                       << (exists ? "exist" : "be gone") << "\n"
                                       << history(ops) << clocks(table, key);
      if (!exists || rows.empty()) continue;
      QStringList names;
      for (const QJsonArray& c : pc.rows("SELECT name FROM pragma_table_info(?) ORDER BY cid", {table}))
        names << c[0].toString();
      const QJsonObject row = rowObject(names, rows[0]);
      // Per column, the newest change: a creation sets every column.
      std::map<QString, const Op*> winner;
      for (const Op* op : ops) {
        if (op->kind == Op::insert) {
          for (auto it = op->row.begin(); it != op->row.end(); ++it)
            if (!t.key.contains(it.key()) && (!winner[it.key()] || opNewer(*op, *winner[it.key()])))
              winner[it.key()] = op;
        } else if (op->kind == Op::update && (!winner[op->col] || opNewer(*op, *winner[op->col]))) {
          winner[op->col] = op;
        }
      }
      for (const auto& [col, op] : winner) {
        const QJsonValue expected = op->kind == Op::insert ? op->row.value(col) : op->value;
        // A reference to a client or status that was deleted is corrected by the merge.
        if (table == "tasks" && (col == "client_id" || col == "status_id") && expected.isString() &&
            pc.rows(QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(col == "client_id" ? "clients" : "statuses"),
                    {expected})
                .empty())
          continue;
        const QJsonValue actual = row.value(col);
        EXPECT_EQ(actual, expected) << table.toStdString() << " " << key.toStdString() << "." << col.toStdString()
                                    << ": the change of " << pcs_[std::size_t(op->computer)]->device.toStdString()
                                    << " at " << op->clock.ts << " should have won (has "
                                    << QJsonDocument(QJsonArray{actual}).toJson(QJsonDocument::Compact).toStdString()
                                    << ")\n"
                                    << history(ops) << clocks(table, key);
      }
    }
  }
};

int envInt(const char* name, int fallback) {
  bool ok = false;
  const int v = qEnvironmentVariableIntValue(name, &ok);
  return ok ? v : fallback;
}

TEST(SyncProperty, ComputersConvergeAndTheNewestChangesWin) {
  const int runs = envInt("NUVRA_SYNC_RUNS", 6);
  const int steps = envInt("NUVRA_SYNC_STEPS", 60);
  const bool fixed = qEnvironmentVariableIsSet("NUVRA_SYNC_SEED");
  std::random_device device;
  for (int r = 0; r < (fixed ? 1 : runs); ++r) {
    const quint64 seed = fixed ? quint64(envInt("NUVRA_SYNC_SEED", 0)) : quint64(device()) % 1000000;
    SCOPED_TRACE(QStringLiteral("NUVRA_SYNC_SEED=%1").arg(seed).toStdString());
    QTemporaryDir drive;
    Simulation sim(seed, drive.path());
    sim.run(steps);
    if (::testing::Test::HasFatalFailure()) return;
    sim.settle();
    sim.check();
    if (::testing::Test::HasFailure()) {
      std::cerr << "sync property failed; repeat with NUVRA_SYNC_SEED=" << seed << "\n";
      return;
    }
  }
}

}  // namespace
}  // namespace nuvra::sync::test
