#include "row_writer.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace nuvra::db {

void appendJsonString(QByteArray& out, const char* text, int length) {
  static const char kHex[] = "0123456789abcdef";
  out.append('"');
  int runStart = 0;
  for (int i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text + runStart, i - runStart);
    runStart = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default: {
        const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(esc, 6);
      }
    }
  }
  out.append(text + runStart, length - runStart);
  out.append('"');
}

void RowWriter::nextStatement() {
  if (!inBlock_) return;
  out_.append("]}");
  inBlock_ = false;
}

void RowWriter::append(sqlite3_stmt* stmt) {
  const int columns = sqlite3_column_count(stmt);
  if (!inBlock_) {
    if (!firstBlock_) out_.append(',');
    firstBlock_ = false;
    out_.append("{\"columns\":[");
    for (int i = 0; i < columns; ++i) {
      if (i) out_.append(',');
      const char* name = sqlite3_column_name(stmt, i);
      appendJsonString(out_, name ? name : "", name ? int(std::strlen(name)) : 0);
    }
    out_.append("],\"rows\":[");
    inBlock_ = true;
    firstRow_ = true;
  }
  room(1024);
  if (!firstRow_) out_.append(',');
  firstRow_ = false;
  out_.append('[');
  char number[32];
  for (int i = 0; i < columns; ++i) {
    if (i) out_.append(',');
    switch (sqlite3_column_type(stmt, i)) {
      case SQLITE_INTEGER: {
        auto r = std::to_chars(number, number + sizeof number, sqlite3_column_int64(stmt, i));
        out_.append(number, int(r.ptr - number));
        break;
      }
      case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(stmt, i);
        if (!std::isfinite(d)) {
          out_.append("null");  // JSON has no infinities
          break;
        }
        // Shortest text that reads back as the same double.
        auto r = std::to_chars(number, number + sizeof number, d);
        out_.append(number, int(r.ptr - number));
        break;
      }
      case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        const int bytes = sqlite3_column_bytes(stmt, i);
        room(bytes + 64);
        appendJsonString(out_, text, bytes);
        break;
      }
      case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
        const int size = sqlite3_column_bytes(stmt, i);
        out_.append('[');
        for (int b = 0; b < size; ++b) {
          if (b) out_.append(',');
          out_.append(QByteArray::number(bytes[b]));
        }
        out_.append(']');
        break;
      }
      default: out_.append("null");
    }
  }
  out_.append(']');
}

QByteArray RowWriter::finish() {
  nextStatement();
  out_.append(']');
  return std::move(out_);
}

}  // namespace nuvra::db
