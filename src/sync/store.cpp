/*
 * Wraps one SQLite connection in a helper that prepares, binds, steps and finalizes one statement
 * per call and keeps that call's failure text. On top of it sit the sync_meta key-value calls and
 * a column lookup. Clocks are ordered by time, then by device text. Entries go to and from a
 * compact JSON document. buildEntries groups clock rows by table, reads their current rows in key
 * batches through readRows, and turns them into entries.
 */
#include "store.h"

#include <QJsonDocument>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace nuvra::sync {

namespace {

// Maps the column's storage class to JSON: integers stay 64-bit, and text or any other class is
// read as UTF-8 of the column's byte length.
QJsonValue columnValue(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return QJsonValue(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT: return QJsonValue(sqlite3_column_double(stmt, i));
    case SQLITE_NULL: return QJsonValue(QJsonValue::Null);
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      return QJsonValue(QString::fromUtf8(text, sqlite3_column_bytes(stmt, i)));
    }
  }
}

int bindValue(sqlite3_stmt* stmt, int i, const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::Bool: return sqlite3_bind_int(stmt, i, v.toBool() ? 1 : 0);
    case QJsonValue::Double: {
      const double d = v.toDouble();
      // Whole numbers below 2^53 in size bind as integers, so a JSON 5 is stored as INTEGER 5, not
      // REAL 5.0; all other numbers stay doubles.
      if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0) return sqlite3_bind_int64(stmt, i, v.toInteger());
      return sqlite3_bind_double(stmt, i, d);
    }
    case QJsonValue::String: {
      const QByteArray text = v.toString().toUtf8();
      return sqlite3_bind_text64(stmt, i, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    case QJsonValue::Array:
    case QJsonValue::Object: {
      // Not a stored value; kept as its JSON text rather than lost.
      const QByteArray text = v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                          : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
      return sqlite3_bind_text64(stmt, i, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    // Null and undefined values bind as SQL NULL.
    default: return sqlite3_bind_null(stmt, i);
  }
}

}  // namespace

bool Sql::exec(const QString& sql, const QJsonArray& params) {
  // The rows are discarded; success is judged only by the error that rows() leaves.
  rows(sql, params);
  return error_.isEmpty();
}

std::vector<QJsonArray> Sql::rows(const QString& sql, const QJsonArray& params, QStringList* columns) {
  std::vector<QJsonArray> out;
  error_.clear();
  sqlite3_stmt* stmt = nullptr;
  const QByteArray text = sql.toUtf8();
  if (sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK) {
    error_ = QString::fromUtf8(sqlite3_errmsg(db_));
    return out;
  }
  // SQLite numbers parameters from 1, so params[0] binds to the first ?.
  for (int i = 0; i < params.size(); ++i) bindValue(stmt, i + 1, params[i]);
  const int n = sqlite3_column_count(stmt);
  if (columns) {
    columns->clear();
    for (int i = 0; i < n; ++i) *columns << QString::fromUtf8(sqlite3_column_name(stmt, i));
  }
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    QJsonArray row;
    for (int i = 0; i < n; ++i) row.append(columnValue(stmt, i));
    out.push_back(std::move(row));
  }
  // Any stop other than running out of rows records the error, and the rows already read are still
  // returned.
  if (rc != SQLITE_DONE) error_ = QString::fromUtf8(sqlite3_errmsg(db_));
  sqlite3_finalize(stmt);
  return out;
}

int Sql::changes() const { return sqlite3_changes(db_); }

QString Sql::meta(const QString& key) {
  const auto r = rows(QStringLiteral("SELECT value FROM sync_meta WHERE key = ?"), {key});
  return r.empty() ? QString() : r.front().at(0).toString();
}

bool Sql::setMeta(const QString& key, const QString& value) {
  return exec(QStringLiteral("INSERT INTO sync_meta (key, value) VALUES (?, ?) "
                             "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
              {key, value});
}

bool Sql::deleteMeta(const QString& key) { return exec(QStringLiteral("DELETE FROM sync_meta WHERE key = ?"), {key}); }

QStringList Sql::columns(const QString& table) {
  QStringList out;
  for (const QJsonArray& r : rows(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table}))
    out << r.at(0).toString();
  return out;
}

bool newer(const Clock& a, const std::optional<Clock>& b) {
  // For example, {5,"b"} is newer than {5,"a"} and newer than no clock, but {4,"z"} is not newer
  // than {5,"a"}.
  return !b || a.ts > b->ts || (a.ts == b->ts && a.dev > b->dev);
}

std::optional<Clock> later(const std::optional<Clock>& a, const std::optional<Clock>& b) {
  if (!a) return b;
  // When both clocks are present and equal, b is returned.
  return newer(*a, b) ? a : b;
}

void sortEntries(std::vector<Entry>& entries) {
  // stable_sort keeps entries with identical clocks, such as several columns from one change, in
  // their incoming order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
    if (x.clock.ts != y.clock.ts) return x.clock.ts < y.clock.ts;
    return x.clock.dev < y.clock.dev;
  });
}

QString writeDoc(const ChangeDoc& doc) {
  QJsonArray entries;
  // Each entry is the array [table, key, col, ts, value]. The device is written once for the whole
  // document.
  for (const Entry& e : doc.entries) entries.append(QJsonArray{e.table, e.key, e.col, e.clock.ts, e.value});
  const QJsonObject o{{"v", 1},           {"dev", doc.dev}, {"seq", doc.seq},
                      {"kind", doc.kind}, {"at", doc.at},   {"entries", entries}};
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::vector<Entry> readDocEntries(const QString& text) {
  std::vector<Entry> out;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return out;
  const QJsonObject o = doc.object();
  const QString dev = o.value("dev").toString();
  const QJsonValue list = o.value("entries");
  // Without a device no entry could get a clock, so the whole document yields nothing.
  if (!list.isArray() || dev.isEmpty()) return out;
  const QJsonArray entries = list.toArray();
  out.reserve(std::size_t(entries.size()));
  for (const QJsonValue& v : entries) {
    const QJsonArray a = v.toArray();
    // The value at position 4 may be any JSON, null included; only the first four positions are
    // type-checked.
    if (a.size() != 5 || !a[0].isString() || !a[1].isString() || !a[2].isString() || !a[3].isDouble()) continue;
    out.push_back({a[0].toString(), a[1].toString(), a[2].toString(), {a[3].toInteger(), dev}, a[4]});
  }
  return out;
}

QJsonObject rowObject(const QStringList& columns, const QJsonArray& values) {
  QJsonObject o;
  for (int i = 0; i < columns.size() && i < values.size(); ++i) o.insert(columns[i], values[i]);
  return o;
}

QHash<QString, QJsonObject> readRows(Sql& sql, const Table& table, const QStringList& keys) {
  QHash<QString, QJsonObject> out;
  const QString keyExpr = rowKeySql(table);
  for (qsizetype at = 0; at < keys.size(); at += kKeyBatch) {
    const QStringList batch = keys.mid(at, kKeyBatch);
    QJsonArray params;
    for (const QString& k : batch) params.append(k);
    // There is one ? per key in the batch, so 1000 keys run three queries of 400, 400 and 200.
    const QString marks = QStringList(batch.size(), QStringLiteral("?")).join(',');
    QStringList columns;
    // The key expression comes first, as "~key", so it can be split off from the row's own columns
    // and used as the hash key.
    const auto rows = sql.rows(
        QStringLiteral("SELECT %1 AS \"~key\", * FROM %2 WHERE %1 IN (%3)").arg(keyExpr, ident(table.name), marks),
        params, &columns);
    // Removing the "~key" name lines the column names up with the values left after takeAt(0).
    columns.removeFirst();
    for (const QJsonArray& r : rows) {
      QJsonArray values = r;
      const QString key = values.takeAt(0).toString();
      out.insert(key, rowObject(columns, values));
    }
  }
  return out;
}

std::vector<Entry> buildEntries(Sql& sql, const std::vector<ClockRow>& clocks) {
  // std::map orders the groups by table index, so entries come out table by table in apply order.
  std::map<int, std::vector<const ClockRow*>> byTable;
  for (const ClockRow& c : clocks)
    if (const Table* t = replicatedTable(c.table)) byTable[t->index].push_back(&c);
  std::vector<Entry> out;
  for (auto& [index, list] : byTable) {
    const Table& table = replicatedTables()[std::size_t(index)];
    QStringList keys;
    // Deleted rows need no read, so their keys stay out of the query.
    for (const ClockRow* c : list)
      if (c->col != QLatin1String("~del")) keys << c->key;
    keys.removeDuplicates();
    const auto rows = readRows(sql, table, keys);
    for (const ClockRow* c : list) {
      const Clock clock{c->ts, c->dev};
      if (c->col == QLatin1String("~del")) {
        out.push_back({table.name, c->key, c->col, clock, QJsonValue::Null});
        continue;
      }
      const auto row = rows.constFind(c->key);
      // A row that no longer exists yields no entry here.
      if (row == rows.cend()) continue;
      if (table.name == QLatin1String("settings") && isLocalSetting(c->key)) continue;
      // For "*" the whole row object is the value. For a named column only that column is sent,
      // and only when the row has it.
      if (c->col == QLatin1String("*")) out.push_back({table.name, c->key, c->col, clock, *row});
      else if (row->contains(c->col)) out.push_back({table.name, c->key, c->col, clock, row->value(c->col)});
    }
  }
  return out;
}

}  // namespace nuvra::sync
