#include "row_writer.h"

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace nuvra::db {

namespace {

// The code point of the UTF-8 sequence at text[i], and its length; an invalid or cut
// sequence reads as U+FFFD over one byte.
char32_t decodeUtf8(const unsigned char* text, int length, int i, int& used) {
  const unsigned char c = text[i];
  int extra = 0;
  char32_t cp = 0;
  if (c >= 0xf0 && c <= 0xf4) extra = 3, cp = c & 0x07;
  else if (c >= 0xe0) extra = 2, cp = c & 0x0f;
  else if (c >= 0xc2 && c <= 0xdf) extra = 1, cp = c & 0x1f;
  used = 1;
  if (!extra || i + extra >= length) return 0xfffd;
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = text[i + k];
    if ((next & 0xc0) != 0x80) return 0xfffd;
    cp = (cp << 6) | (next & 0x3f);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff) return 0xfffd;
  used = extra + 1;
  return cp;
}

}  // namespace

void appendJsonString(std::string& out, const char* text, int length) {
  static const char kHex[] = "0123456789abcdef";
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const auto escape16 = [&](char32_t unit) {
    const char esc[] = {'\\', 'u', kHex[(unit >> 12) & 15], kHex[(unit >> 8) & 15], kHex[(unit >> 4) & 15],
                        kHex[unit & 15]};
    out.append(esc, 6);
  };
  out += '"';
  int runStart = 0;
  for (int i = 0; i < length;) {
    const unsigned char c = bytes[i];
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(text + runStart, i - runStart);
    int used = 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x80) {
          escape16(c);
        } else {
          // Everything past ASCII as \u escapes: the answer stays one byte per character
          // all the way into the page, where a string with a single accented letter would
          // otherwise take two bytes a character and parse slower.
          const char32_t cp = decodeUtf8(bytes, length, i, used);
          if (cp >= 0x10000) {
            escape16(0xd800 + ((cp - 0x10000) >> 10));
            escape16(0xdc00 + ((cp - 0x10000) & 0x3ff));
          } else {
            escape16(cp);
          }
        }
    }
    i += used;
    runStart = i;
  }
  out.append(text + runStart, length - runStart);
  out += '"';
}

void RowWriter::nextStatement() {
  if (!inBlock_) return;
  out_ += "]}";
  inBlock_ = false;
}

void RowWriter::append(sqlite3_stmt* stmt) {
  const int columns = sqlite3_column_count(stmt);
  if (!inBlock_) {
    if (!firstBlock_) out_ += ',';
    firstBlock_ = false;
    out_ += "{\"columns\":[";
    for (int i = 0; i < columns; ++i) {
      if (i) out_ += ',';
      const char* name = sqlite3_column_name(stmt, i);
      appendJsonString(out_, name ? name : "", name ? int(std::strlen(name)) : 0);
    }
    out_ += "],\"rows\":[";
    inBlock_ = true;
    firstRow_ = true;
  }
  if (!firstRow_) out_ += ',';
  firstRow_ = false;
  out_ += '[';
  char number[32];
  for (int i = 0; i < columns; ++i) {
    if (i) out_ += ',';
    switch (sqlite3_column_type(stmt, i)) {
      case SQLITE_INTEGER: {
        auto r = std::to_chars(number, number + sizeof number, sqlite3_column_int64(stmt, i));
        out_.append(number, int(r.ptr - number));
        break;
      }
      case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(stmt, i);
        if (!std::isfinite(d)) {
          out_ += "null";  // JSON has no infinities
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
        appendJsonString(out_, text, bytes);
        break;
      }
      case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
        const int size = sqlite3_column_bytes(stmt, i);
        out_ += '[';
        for (int b = 0; b < size; ++b) {
          if (b) out_ += ',';
          out_ += std::to_string(bytes[b]);
        }
        out_ += ']';
        break;
      }
      default: out_ += "null";
    }
  }
  out_ += ']';
}

QString RowWriter::finish() {
  nextStatement();
  out_ += ']';
  return QString::fromLatin1(out_.data(), qsizetype(out_.size()));  // ASCII only
}

QString RowWriter::takePart() {
  QString part = finish();
  out_.clear();  // keeps its capacity for the next part
  out_ += '[';
  firstBlock_ = true;
  return part;
}

}  // namespace nuvra::db
