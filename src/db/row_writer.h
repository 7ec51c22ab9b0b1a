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

#include <QString>

#include <cstddef>
#include <memory>

struct sqlite3_stmt;

namespace nuvra::db {

class RowWriter {
 public:
  RowWriter();

  // Appends the statement's current row: INTEGER as a JSON integer, REAL as a number,
  // TEXT as a string, NULL as null, BLOB as a byte list.
  void append(sqlite3_stmt* stmt);
  // The rows that follow belong to another statement (several statements, one answer).
  void nextStatement();

  // The JSON text of every block appended so far (ASCII, so a QString straight from it).
  QString finish();
  // The same, as a part of a longer answer: the writer starts over, and the rows that follow
  // go into a new block with the same columns.
  QString takePart();
  qsizetype size() const { return qsizetype(size_); }

 private:
  // Where the next `n` bytes go; `commit` then says where the writing ended. Each value is
  // written straight into the buffer once its room is known: tens of thousands of rows are
  // written a few bytes at a time, and a string's checks on every byte added made up a
  // good part of the SQL thread's time.
  char* room(std::size_t n) {
    if (capacity_ - size_ < n) grow(n);
    return data_.get() + size_;
  }
  void commit(char* end) { size_ = std::size_t(end - data_.get()); }
  void put(char c) { *room(1) = c, ++size_; }
  // `text` (UTF-8) as a JSON string, ASCII only.
  void putText(const unsigned char* text, int length);
  void grow(std::size_t n);

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool inBlock_ = false;  // a block's "rows" list is open
  bool firstBlock_ = true;
  bool firstRow_ = true;
};

}  // namespace nuvra::db
