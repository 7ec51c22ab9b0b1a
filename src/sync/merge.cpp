/*
 * Applies received sync entries to the local SQLite tables. A Merger groups the entries by
 * replicated table and handles the tables in index order. For each table it loads the existing
 * rows, their per-column clocks and their waiting orphans in batches. It then runs apply on every
 * entry, changing only in-memory KeyState, and write turns the result into SQL. Row deletions are
 * only remembered and are carried out after every table, in reverse index order, each batch first
 * correcting the rows that refer to it. applyEntries wraps the whole pass in one transaction and
 * undoes all of it if the commit fails.
 */
#include "merge.h"

#include <QHash>
#include <QJsonDocument>

#include <algorithm>

namespace nuvra::sync {

namespace {

// Clock names for a whole-row entry and for a deletion. They share the col column of sync_clock
// with real column names, so code that clears column clocks skips these two.
const QString kStar = QStringLiteral("*");
const QString kDel = QStringLiteral("~del");

// A column change kept for a row this computer does not have, with the clock it arrived with.
struct Orphan {
  Clock clock;
  QJsonValue value;
};

// The in-memory state of one key during a table's pass. apply changes it for each entry, and write
// reads it once at the end.
struct KeyState {
  // The row's current contents; empty when the row is absent here or an entry deleted it.
  std::optional<QJsonObject> row;
  // Whether the row was in the table when the pass began. Together with row, this decides between
  // INSERT, UPDATE and DELETE in write.
  bool existed = false;
  QSet<QString> changedColumns;
  // Set when a whole-row entry rebuilt the row, so it is written with INSERT OR REPLACE rather
  // than an UPDATE of changed columns.
  bool whole = false;
  // Clocks keyed by column, including "*" and "~del".
  QHash<QString, Clock> clocks;
  QSet<QString> changedClocks;
  // Set by a deletion: the stored column clocks of this key must be removed from sync_clock.
  bool dropColumnClocks = false;
  QHash<QString, Orphan> orphans;
  bool orphansChanged = false;
  bool changed = false;
  // A failed row write; write then stores none of its clocks, so the same entry can still apply on
  // a later pass.
  bool failed = false;
  // Columns whose clock is this computer's and must go out (again) as pending.
  QSet<QString> resend;

  // Empty when no clock is recorded for the column.
  std::optional<Clock> clock(const QString& col) const {
    const auto it = clocks.constFind(col);
    return it == clocks.cend() ? std::nullopt : std::optional<Clock>(*it);
  }
};

// n comma-separated placeholders, for example marks(3) gives "?,?,?".
QString marks(qsizetype n) { return QStringList(n, QStringLiteral("?")).join(','); }

// The columns that point at rows of another table, and what a deletion does to them.
struct Reference {
  QString table;   // the referring table
  QString column;  // its column
};

// Tables not listed here return no references, so deleting their rows corrects nothing.
std::vector<Reference> referencesTo(const QString& table) {
  if (table == QLatin1String("clients")) return {{"tasks", "client_id"}, {"projects", "client_id"}};
  if (table == QLatin1String("projects")) return {{"tasks", "project_id"}};
  if (table == QLatin1String("task_types")) return {{"tasks", "type_id"}};
  if (table == QLatin1String("statuses")) return {{"tasks", "status_id"}};
  return {};
}

class Merger {
 public:
  Merger(Sql& sql, const QString& self) : sql_(sql), self_(self) {}

  // Entries of tables that are not replicated are dropped. Inside one table the entries keep the
  // order they arrive in, which the caller has sorted.
  MergeResult run(const std::vector<Entry>& entries) {
    std::map<int, std::vector<const Entry*>> byTable;
    for (const Entry& e : entries)
      if (const Table* t = replicatedTable(e.table)) byTable[t->index].push_back(&e);
    for (auto& [index, list] : byTable) applyTable(replicatedTables()[std::size_t(index)], list);
    // Deletions run only after every table has been applied, so the reference corrections see the
    // final rows.
    deleteRemembered();
    return std::move(result_);
  }

 private:
  Sql& sql_;
  QString self_;
  MergeResult result_;
  // Keys whose rows are gone, by table index.
  std::map<int, QStringList> toDelete_;

  // Each note is cut to 300 characters.
  void note(const QString& what) { result_.notes << what.left(300); }

  void applyTable(const Table& table, const std::vector<const Entry*>& list) {
    const QStringList columns = sql_.columns(table.name);
    if (columns.isEmpty()) return;  // a table this computer's schema does not have yet
    const QSet<QString> columnSet(columns.begin(), columns.end());
    QStringList keys;
    for (const Entry* e : list) keys << e->key;
    // One key can carry several entries, but it needs only one state and one lookup.
    keys.removeDuplicates();

    QHash<QString, KeyState> states;
    const auto rows = readRows(sql_, table, keys);
    for (const QString& k : keys) {
      // This creates a state for every key, including keys with no row here.
      KeyState& s = states[k];
      const auto r = rows.constFind(k);
      if (r != rows.cend()) {
        s.row = *r;
        s.existed = true;
      }
    }
    // Keys are read in batches of kKeyBatch so that no statement gets an unbounded number of
    // parameters.
    for (qsizetype at = 0; at < keys.size(); at += kKeyBatch) {
      const QStringList batch = keys.mid(at, kKeyBatch);
      // The table name comes first and the keys follow, matching "tbl = ? AND id IN (...)".
      QJsonArray params{table.name};
      for (const QString& k : batch) params.append(k);
      for (const QJsonArray& r :
           sql_.rows(QStringLiteral("SELECT id, col, ts, dev FROM sync_clock WHERE tbl = ? AND id IN (%1)")
                         .arg(marks(batch.size())),
                     params))
        states[r[0].toString()].clocks.insert(r[1].toString(), {r[2].toInteger(), r[3].toString()});
      for (const QJsonArray& r :
           sql_.rows(QStringLiteral("SELECT id, col, ts, dev, value FROM sync_orphans WHERE tbl = ? AND id IN (%1)")
                         .arg(marks(batch.size())),
                     params)) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(r[4].toString().toUtf8(), &error);
        // Stored as the JSON text of an array holding the value (a bare scalar is not a document).
        const QJsonValue value = doc.isArray() ? doc.array().at(0) : QJsonValue(QJsonValue::Null);
        states[r[0].toString()].orphans.insert(r[1].toString(), {{r[2].toInteger(), r[3].toString()}, value});
      }
    }

    const bool settings = table.name == QLatin1String("settings");
    for (const Entry* e : list) {
      // Local settings are skipped outright and are never counted as applied.
      if (settings && isLocalSetting(e->key)) continue;
      KeyState& s = states[e->key];
      if (apply(table, columnSet, *e, s)) ++result_.applied;
    }
    write(table, columns, states);
  }

  // Whether the entry applied (orphans do not count).
  bool apply(const Table& table, const QSet<QString>& columnSet, const Entry& e, KeyState& s) {
    const Clock& E = e.clock;
    const auto S = s.clock(kStar);
    const auto D = s.clock(kDel);
    if (e.col == kDel) {
      // A deletion loses when a deletion that is not older is already recorded, or when the
      // whole-row clock is newer. For example, a deletion at 50 loses to a row whose "*" clock is
      // 100.
      if ((D && !newer(E, D)) || (S && newer(*S, E))) return false;
      // Column changes newer than the deletion outlive it as orphans: should the row be
      // created again, they apply, as they do on a computer that gets them after this
      // deletion. Older ones go with the row.
      for (auto o = s.orphans.begin(); o != s.orphans.end();) {
        if (newer(o->clock, E)) {
          ++o;
        } else {
          o = s.orphans.erase(o);
          s.orphansChanged = true;
        }
      }
      // Column clocks newer than the deletion become orphans that hold the row's current value.
      // All column clocks are then erased, while "*" and "~del" stay.
      for (auto it = s.clocks.begin(); it != s.clocks.end();) {
        if (it.key() == kStar || it.key() == kDel) {
          ++it;
          continue;
        }
        if (s.row && newer(*it, E)) keepOrphan(s, it.key(), *it, s.row->value(it.key()));
        // They are removed from changedClocks because dropColumnClocks already deletes them from
        // the table.
        s.changedClocks.remove(it.key());
        it = s.clocks.erase(it);
      }
      if (s.row) s.changed = true;
      s.row.reset();
      s.changedColumns.clear();
      s.whole = false;
      s.dropColumnClocks = true;
      s.clocks.insert(kDel, E);
      s.changedClocks.insert(kDel);
      return true;
    }
    if (e.col == kStar) {
      // A whole row loses when it is not newer than the deletion, or when the row exists and it is
      // not newer than the current "*" clock. A row that is absent takes any whole row newer than
      // the deletion.
      if ((D && !newer(E, D)) || (s.row && S && !newer(E, S))) return false;
      const QJsonObject value = e.value.toObject();
      if (s.row) {
        // On an existing row the copy is merged column by column. A column is taken only if the
        // entry beats both that column's clock and the "*" clock. In the test, a copy dated 180
        // keeps title (set at 200) but takes due_date (set at 150).
        for (auto it = value.begin(); it != value.end(); ++it) {
          const QString& c = it.key();
          if (!columnSet.contains(c) || table.key.contains(c)) continue;
          if (!newer(E, later(s.clock(c), S))) continue;
          if (s.row->value(c) == it.value()) continue;
          s.row->insert(c, it.value());
          s.changedColumns.insert(c);
          s.changed = true;
        }
      } else {
        // With no row, the row is built from the entry's known columns, and orphans newer than the
        // entry are laid over it together with their clocks.
        QJsonObject row;
        for (auto it = value.begin(); it != value.end(); ++it)
          if (columnSet.contains(it.key())) row.insert(it.key(), it.value());
        for (auto it = s.orphans.cbegin(); it != s.orphans.cend(); ++it) {
          if (!columnSet.contains(it.key()) || !newer(it->clock, E)) continue;
          row.insert(it.key(), it->value);
          s.clocks.insert(it.key(), it->clock);
          s.changedClocks.insert(it.key());
          // This computer's own change, kept through a deletion: it may never have been sent.
          if (it->clock.dev == self_) s.resend.insert(it.key());
        }
        // All orphans are used up here; those older than the entry are discarded.
        if (!s.orphans.isEmpty()) s.orphansChanged = true;
        s.orphans.clear();
        s.row = row;
        s.whole = true;
        s.changed = true;
      }
      s.clocks.insert(kStar, E);
      s.changedClocks.insert(kStar);
      return true;
    }
    // Unknown columns and key columns are never applied.
    if (!columnSet.contains(e.col) || table.key.contains(e.col)) return false;
    if (!s.row) {
      // Older than the deletion: gone for good. Newer: it may belong to a life of the row
      // that some computer starts again after the deletion, so it waits like any orphan;
      // dropping it here while a computer that already has the new life applies it would
      // leave the two computers different for ever.
      if (D && !newer(E, D)) return false;
      // Kept but reported as not applied, since orphans do not count.
      keepOrphan(s, e.col, E, e.value);
      return false;
    }
    // The entry must beat both the column's own clock and the whole-row clock.
    if (!newer(E, later(s.clock(e.col), S))) return false;
    if (s.row->value(e.col) != e.value) {
      s.row->insert(e.col, e.value);
      s.changedColumns.insert(e.col);
      s.changed = true;
    }
    // The clock advances even when the value was already equal.
    s.clocks.insert(e.col, E);
    s.changedClocks.insert(e.col);
    return true;
  }

  // A stored orphan is replaced only by a strictly newer change; otherwise the first one kept
  // stays.
  static void keepOrphan(KeyState& s, const QString& col, const Clock& clock, const QJsonValue& value) {
    const auto o = s.orphans.constFind(col);
    if (o != s.orphans.cend() && !newer(clock, o->clock)) return;
    s.orphans.insert(col, {clock, value});
    s.orphansChanged = true;
  }

  // All rows given here share the column list cols. Each statement holds about 800 parameters, for
  // example 7 columns gives 114 rows per statement. Failures are recorded per key, so the return
  // value is always true.
  bool insertRows(const Table& table, const QStringList& cols,
                  const std::vector<std::pair<QString, QJsonObject*>>& rows, QHash<QString, KeyState>& states) {
    QStringList quoted;
    for (const QString& c : cols) quoted << ident(c);
    const QString head =
        QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES ").arg(ident(table.name), quoted.join(','));
    const QString one = QLatin1Char('(') + marks(cols.size()) + QLatin1Char(')');
    const std::size_t per = std::max<std::size_t>(1, std::size_t(800 / std::max<qsizetype>(1, cols.size())));
    for (std::size_t at = 0; at < rows.size(); at += per) {
      const std::size_t end = std::min(rows.size(), at + per);
      QJsonArray params;
      QStringList values;
      for (std::size_t i = at; i < end; ++i) {
        values << one;
        for (const QString& c : cols) params.append(rows[i].second->value(c));
      }
      if (sql_.exec(head + values.join(','), params)) continue;
      // One bad row must not keep the others out: each on its own.
      for (std::size_t i = at; i < end; ++i) {
        QJsonArray p;
        for (const QString& c : cols) p.append(rows[i].second->value(c));
        if (sql_.exec(head + one, p)) continue;
        note(QStringLiteral("sync: não inseriu %1 %2: %3").arg(table.name, rows[i].first, sql_.error()));
        // Marks the key so write skips its clocks.
        states[rows[i].first].failed = true;
        ++result_.failed;
      }
    }
    return true;
  }

  void write(const Table& table, const QStringList& columns, QHash<QString, KeyState>& states) {
    const QString keyExpr = rowKeySql(table);
    // New rows and rows to write whole, grouped by their set of columns.
    std::map<QStringList, std::vector<std::pair<QString, QJsonObject*>>> inserts;
    for (auto it = states.begin(); it != states.end(); ++it) {
      KeyState& s = it.value();
      // An absent row that existed is deleted later. One that never existed, such as an
      // orphan-only key, needs no SQL.
      if (!s.row) {
        if (s.existed) {
          toDelete_[table.index] << it.key();
          // The key of sync_files is the attachment's relative path.
          if (table.name == QLatin1String("sync_files")) result_.removedFiles << it.key();
        }
        continue;
      }
      // New and rebuilt rows are grouped by their exact column set, so each group shares one
      // INSERT statement. INSERT OR REPLACE replaces the whole row.
      if (!s.existed || s.whole) {
        QStringList cols;
        for (const QString& c : columns)
          if (s.row->contains(c)) cols << c;
        // Points into states. insertRows only looks up keys already present, so the pointer stays
        // valid.
        inserts[cols].push_back({it.key(), &*s.row});
        continue;
      }
      if (s.changedColumns.isEmpty()) continue;
      QStringList sets;
      QJsonArray params;
      for (const QString& c : columns) {
        if (!s.changedColumns.contains(c)) continue;
        sets << ident(c) + QStringLiteral(" = ?");
        params.append(s.row->value(c));
      }
      // The key comes last, for the WHERE clause.
      params.append(it.key());
      if (!sql_.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(ident(table.name), sets.join(','), keyExpr),
                     params)) {
        note(QStringLiteral("sync: não aplicou %1 %2: %3").arg(table.name, it.key(), sql_.error()));
        s.failed = true;
        ++result_.failed;
      }
    }
    for (auto& [cols, rows] : inserts) insertRows(table, cols, rows, states);

    QJsonArray clockParams;
    int clockRows = 0;
    // Flushes buffered clocks as one multi-row insert, up to 150 rows of 6 parameters each.
    auto flushClocks = [&] {
      if (!clockRows) return;
      QStringList values(clockRows, QStringLiteral("(?,?,?,?,?,?)"));
      if (!sql_.exec(QStringLiteral("INSERT OR REPLACE INTO sync_clock (tbl, id, col, ts, dev, pending) VALUES ") +
                         values.join(','),
                     clockParams))
        note(QStringLiteral("sync: não gravou relógios de %1: %2").arg(table.name, sql_.error()));
      clockParams = {};
      clockRows = 0;
    };
    for (auto it = states.begin(); it != states.end(); ++it) {
      KeyState& s = it.value();
      // No clocks for a row that failed to write, so its entry is not treated as seen.
      if (s.failed) continue;
      // This runs at once, before the key's own clocks are buffered, so the DELETE always precedes
      // their insertion.
      if (s.dropColumnClocks)
        sql_.exec(QStringLiteral("DELETE FROM sync_clock WHERE tbl = ? AND id = ? AND col NOT IN ('*', '~del')"),
                  {table.name, it.key()});
      for (const QString& col : std::as_const(s.changedClocks)) {
        const Clock c = s.clocks.value(col);
        clockParams << table.name << it.key() << col << c.ts << c.dev
                    << (s.resend.contains(col) && c.dev == self_ ? 1 : 0);
        if (++clockRows == 150) flushClocks();
      }
      if (s.changed) result_.changed[table.name].insert(it.key());
    }
    flushClocks();
    // The orphans of a changed key are rewritten as a whole: delete all, then insert the ones
    // still held.
    for (auto it = states.begin(); it != states.end(); ++it) {
      KeyState& s = it.value();
      if (!s.orphansChanged) continue;
      sql_.exec(QStringLiteral("DELETE FROM sync_orphans WHERE tbl = ? AND id = ?"), {table.name, it.key()});
      for (auto o = s.orphans.cbegin(); o != s.orphans.cend(); ++o) {
        // Wrapped in an array, matching how applyTable reads them back.
        const QString value = QString::fromUtf8(QJsonDocument(QJsonArray{o->value}).toJson(QJsonDocument::Compact));
        sql_.exec(
            QStringLiteral("INSERT OR REPLACE INTO sync_orphans (tbl, id, col, ts, dev, value) VALUES (?,?,?,?,?,?)"),
            {table.name, it.key(), o.key(), o->clock.ts, o->clock.dev, value});
      }
    }
  }

  // Sets `column` of the rows of `table` in `ids` to `value` and records the change as this
  // computer's own, dated one millisecond after the clock of the value it corrects: it
  // outranks that value everywhere, and loses to any later choice made elsewhere.
  void correct(const QString& table, const QString& column, const QStringList& ids, const QJsonValue& value) {
    for (qsizetype at = 0; at < ids.size(); at += kKeyBatch) {
      const QStringList batch = ids.mid(at, kKeyBatch);
      QJsonArray params{value};
      for (const QString& id : batch) params.append(id);
      if (!sql_.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE id IN (%3)")
                         .arg(ident(table), ident(column), marks(batch.size())),
                     params)) {
        note(QStringLiteral("sync: não corrigiu %1.%2: %3").arg(table, column, sql_.error()));
        // In a failed batch, no clocks are written and nothing is reported as changed.
        continue;
      }
      for (const QString& id : batch) {
        // The new clock is one past the greatest ts of the column's clock and the "*" clock, or 1
        // when there is none. For example, a value set at 100 gives 101. It is stored as pending
        // so it is sent out.
        sql_.exec(QStringLiteral(
                      "INSERT INTO sync_clock (tbl, id, col, ts, dev, pending) "
                      "SELECT ?1, ?2, ?3, COALESCE((SELECT max(ts) + 1 FROM sync_clock "
                      "WHERE tbl = ?1 AND id = ?2 AND col IN (?3, '*')), 1), ?4, 1 "
                      "ON CONFLICT (tbl, id, col) DO UPDATE SET ts = excluded.ts, dev = excluded.dev, pending = 1"),
                  {table, id, column, self_});
      }
      result_.changed[table].unite(QSet<QString>(batch.begin(), batch.end()));
    }
  }

  // References other than status_id are set to null. Tasks whose status is deleted move to another
  // status.
  void unlinkReferences(const Table& table, const QStringList& keys) {
    for (const Reference& ref : referencesTo(table.name)) {
      QJsonArray params;
      for (const QString& k : keys) params.append(k);
      const QString inKeys = QStringLiteral(" IN (%1)").arg(marks(keys.size()));
      if (ref.column != QLatin1String("status_id")) {
        QStringList ids;
        for (const QJsonArray& r :
             sql_.rows(QStringLiteral("SELECT id FROM %1 WHERE %2").arg(ident(ref.table), ident(ref.column) + inKeys),
                       params))
          ids << r[0].toString();
        correct(ref.table, ref.column, ids, QJsonValue::Null);
        continue;
      }
      // A task always has a status: those of a deleted one move to another of the same kind
      // (the seed ones first, then by position), else to the first seed status.
      for (const QJsonArray& st :
           sql_.rows(QStringLiteral("SELECT id, kind FROM statuses WHERE id") + inKeys, params)) {
        // The kind comes first and the keys being deleted follow, so the target can never be one
        // of the statuses that are going.
        QJsonArray p{st[1]};
        for (const QString& k : keys) p.append(k);
        const auto target = sql_.rows(QStringLiteral("SELECT id FROM statuses WHERE kind = ? AND id NOT%1 "
                                                     "ORDER BY substr(id, 1, 3) = 'st-' DESC, position, id LIMIT 1")
                                          .arg(inKeys),
                                      p);
        const QString to = target.empty() ? QStringLiteral("st-todo") : target.front()[0].toString();
        QStringList ids;
        for (const QJsonArray& r : sql_.rows(QStringLiteral("SELECT id FROM tasks WHERE status_id = ?"), {st[0]}))
          ids << r[0].toString();
        correct(QStringLiteral("tasks"), QStringLiteral("status_id"), ids, to);
      }
    }
  }

  // Tables are visited from the highest index down. In each batch, rows that point at the keys are
  // corrected before the keys are deleted.
  void deleteRemembered() {
    for (auto it = toDelete_.rbegin(); it != toDelete_.rend(); ++it) {
      const Table& table = replicatedTables()[std::size_t(it->first)];
      const QStringList& keys = it->second;
      for (qsizetype at = 0; at < keys.size(); at += kKeyBatch) {
        const QStringList batch = keys.mid(at, kKeyBatch);
        unlinkReferences(table, batch);
        QJsonArray params;
        for (const QString& k : batch) params.append(k);
        if (!sql_.exec(QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)")
                           .arg(ident(table.name), rowKeySql(table), marks(batch.size())),
                       params)) {
          note(QStringLiteral("sync: não excluiu %1: %2").arg(table.name, sql_.error()));
          // Every key in a failed batch is counted as failed.
          result_.failed += int(batch.size());
        }
      }
    }
  }
};

}  // namespace

MergeResult applyEntries(Sql& sql, const std::vector<Entry>& entries, const QString& self,
                         const std::function<void(Sql&)>& inside) {
  // This is set before BEGIN because SQLite ignores a change to foreign_keys inside a transaction.
  sql.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
  // IMMEDIATE takes the write lock at the start, so the reads and writes of the pass see one
  // state.
  sql.exec(QStringLiteral("BEGIN IMMEDIATE"));
  // The flag lives only inside the transaction. It is removed before COMMIT and is rolled back
  // along with everything else on failure.
  sql.setMeta(QStringLiteral("applying"), QStringLiteral("1"));
  MergeResult result = Merger(sql, self).run(entries);
  if (inside) inside(sql);
  sql.deleteMeta(QStringLiteral("applying"));
  // A failed commit undoes the whole pass. Every entry counts as failed and the other results are
  // emptied, but the notes are kept.
  if (!sql.exec(QStringLiteral("COMMIT"))) {
    result.notes << QStringLiteral("sync: não gravou: %1").arg(sql.error());
    sql.exec(QStringLiteral("ROLLBACK"));
    result.failed += int(entries.size());
    result.applied = 0;
    result.changed.clear();
    result.removedFiles.clear();
  }
  // Restored whether the commit succeeded or not.
  sql.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
  return result;
}

}  // namespace nuvra::sync
