// Writes result rows straight to JSON text: a select of thousands of rows would otherwise
// build a QJsonObject per row only to serialise it again for the wire. The column names go
// once per statement, the rows as arrays: tens of thousands of rows repeating every key
// would make the text twice as long, and each byte is escaped, copied and parsed again on
// its way to the document.
//
//   [{"columns":["id","name"],"rows":[["a","Ana"],["b","Bia"]]}, …one block per statement]
//
// A statement that returns no rows adds no block.
#pragma once

#include <QByteArray>

#include <algorithm>

struct sqlite3_stmt;

namespace nuvra::db {

class RowWriter {
 public:
  RowWriter() { out_.reserve(4096); out_.append('['); }

  // Appends the statement's current row: INTEGER as a JSON integer, REAL as a number,
  // TEXT as a string, NULL as null, BLOB as a byte list.
  void append(sqlite3_stmt* stmt);
  // The rows that follow belong to another statement (several statements, one answer).
  void nextStatement();

  // The JSON text of every block appended so far.
  QByteArray finish();
  // The same, as a part of a longer answer: the writer starts over, and the rows that follow
  // go into a new block with the same columns.
  QByteArray takePart();
  qsizetype size() const { return out_.size(); }

 private:
  // Grows the buffer by doubling: left to itself, QByteArray reallocates in steps that made
  // writing 30,000 rows twice as slow as reading them.
  void room(qsizetype bytes) {
    if (out_.size() + bytes > out_.capacity()) out_.reserve(std::max(out_.capacity() * 2, out_.size() + bytes));
  }

  QByteArray out_;
  bool inBlock_ = false;     // a block's "rows" list is open
  bool firstBlock_ = true;
  bool firstRow_ = true;
};

// Appends `text` (UTF-8) as a JSON string.
void appendJsonString(QByteArray& out, const char* text, int length);

}  // namespace nuvra::db
