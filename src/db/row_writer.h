// Writes result rows straight to JSON text: a select of thousands of rows would otherwise
// build a QJsonObject per row only to serialise it again for the wire.
#pragma once

#include <QByteArray>

#include <vector>

struct sqlite3_stmt;

namespace nuvra::db {

class RowWriter {
 public:
  RowWriter() { out_.reserve(4096); out_.append('['); }

  // Appends the statement's current row as an object keyed by column name: INTEGER as a
  // JSON integer, REAL as a number, TEXT as a string, NULL as null, BLOB as a byte list.
  void append(sqlite3_stmt* stmt);
  // Forgets the column names of the previous statement (several statements, one answer).
  void nextStatement() { keys_.clear(); }

  // The JSON text of every row appended so far.
  QByteArray finish();

 private:
  QByteArray out_;
  std::vector<QByteArray> keys_;  // each column's name, quoted and followed by ':'
  bool first_ = true;
};

// Appends `text` (UTF-8) as a JSON string.
void appendJsonString(QByteArray& out, const char* text, int length);

}  // namespace nuvra::db
