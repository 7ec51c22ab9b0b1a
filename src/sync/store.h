// The sync engine's side of the database: a small SQL helper over the connection the SQL
// service lends to an exclusive job, the clock entries and change documents, and the
// building of entries from this computer's clocks. Everything here runs inside one job on
// the SQL thread (SqlService::runExclusive).
#pragma once

#include "replicated.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <vector>

struct sqlite3;

namespace nuvra::sync {

// Key lists go to SQLite in batches of this many.
inline constexpr int kKeyBatch = 400;

class Sql {
 public:
  explicit Sql(sqlite3* db) : db_(db) {}

  // Runs one statement; false with `error()` set when it fails.
  bool exec(const QString& sql, const QJsonArray& params = {});
  // The rows of one statement, each a list of values in column order (names in `columns`).
  std::vector<QJsonArray> rows(const QString& sql, const QJsonArray& params = {}, QStringList* columns = nullptr);
  // Number of rows the last exec changed.
  int changes() const;
  // The failure of the last exec or rows call (empty when it succeeded).
  const QString& error() const { return error_; }

  QString meta(const QString& key);
  bool setMeta(const QString& key, const QString& value);
  bool deleteMeta(const QString& key);

  // Current column names of a table (empty when it does not exist).
  QStringList columns(const QString& table);

  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_;
  QString error_;
};

// A clock: when and on which computer.
struct Clock {
  qint64 ts = 0;
  QString dev;
};

// `a` is newer than `b`: b is absent, or a's time is greater, or the times are equal and
// a's device identifier is greater in text order.
bool newer(const Clock& a, const std::optional<Clock>& b);
// The newer of two clocks, either possibly absent.
std::optional<Clock> later(const std::optional<Clock>& a, const std::optional<Clock>& b);

// One received or sent change: a table's row (by key text), a column or "*" (the row, with
// the whole row as value) or "~del" (the row was deleted, value null).
struct Entry {
  QString table;
  QString key;
  QString col;
  Clock clock;
  QJsonValue value;
};

// Sorts by time, ties by device identifier (text order), keeping the order of equals.
void sortEntries(std::vector<Entry>& entries);

// A change file or snapshot.
struct ChangeDoc {
  QString dev;
  qint64 seq = 0;
  QString kind;  // "chunk" or "snap"
  qint64 at = 0;
  std::vector<Entry> entries;
};

QString writeDoc(const ChangeDoc& doc);
// The entries of a document (their device is the document's); a text that is not JSON or
// has no entry list gives none, and malformed entries are skipped.
std::vector<Entry> readDocEntries(const QString& text);

// A row of a table as {column: stored value}, read from the current statement row.
QJsonObject rowObject(const QStringList& columns, const QJsonArray& values);

// The current rows of `keys` in `table`, by key text, read in batches.
QHash<QString, QJsonObject> readRows(Sql& sql, const Table& table, const QStringList& keys);

// A clock entry of this computer, as claimed for sending.
struct ClockRow {
  QString table, key, col;
  qint64 ts = 0;
  QString dev;
};

// The entries to send for clock rows: "~del" with a null value; otherwise the row's current
// whole value ("*") or column value while the row exists and is not a local-only setting.
// Rows that no longer exist are dropped (their "~del" goes instead), and so are tables that
// are not replicated.
std::vector<Entry> buildEntries(Sql& sql, const std::vector<ClockRow>& clocks);

}  // namespace nuvra::sync
