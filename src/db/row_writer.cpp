#include "row_writer.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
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

// Printable ASCII other than the quote and the backslash: what a JSON string carries as is.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// The most a byte of text can become: a control character or a byte that is not UTF-8
// turns into a six-byte \u escape, and no sequence turns into more per byte.
constexpr std::size_t kMaxBytesPerTextByte = 6;
// Enough for any 64-bit integer or the shortest form of any double.
constexpr std::size_t kMaxNumberBytes = 32;
// A long text is escaped a slice at a time, so that the room it takes is about what it
// needs rather than six times its size.
constexpr int kTextSlice = 4096;

char* writeEscape16(char* p, char32_t unit) {
  static const char kHex[] = "0123456789abcdef";
  *p++ = '\\';
  *p++ = 'u';
  *p++ = kHex[(unit >> 12) & 15];
  *p++ = kHex[(unit >> 8) & 15];
  *p++ = kHex[(unit >> 4) & 15];
  *p++ = kHex[unit & 15];
  return p;
}

// Writes the characters of `text` (UTF-8) from `i` on, up to `end`, as the inside of a JSON
// string, ASCII only; answers where the writing ended and moves `i` past what it wrote,
// which may be a little past `end` when a character starts before it. `p` has room for
// kMaxBytesPerTextByte bytes per byte up to `end`, and for one more character.
char* writeJsonChars(char* p, const unsigned char* text, int length, int& i, int end) {
  while (i < end) {
    int run = i;
    while (run < end && kPlain[text[run]]) ++run;
    std::memcpy(p, text + i, std::size_t(run - i));
    p += run - i;
    i = run;
    if (i >= end) break;
    const unsigned char c = text[i];
    int used = 1;
    switch (c) {
      case '"': *p++ = '\\', *p++ = '"'; break;
      case '\\': *p++ = '\\', *p++ = '\\'; break;
      case '\n': *p++ = '\\', *p++ = 'n'; break;
      case '\r': *p++ = '\\', *p++ = 'r'; break;
      case '\t': *p++ = '\\', *p++ = 't'; break;
      default:
        if (c < 0x80) {
          p = writeEscape16(p, c);
        } else {
          // Everything past ASCII as \u escapes: the answer stays one byte per character
          // all the way into the page, where a string with a single accented letter would
          // otherwise take two bytes a character and parse slower.
          const char32_t cp = decodeUtf8(text, length, i, used);
          if (cp >= 0x10000) {
            p = writeEscape16(p, 0xd800 + ((cp - 0x10000) >> 10));
            p = writeEscape16(p, 0xdc00 + ((cp - 0x10000) & 0x3ff));
          } else {
            p = writeEscape16(p, cp);
          }
        }
    }
    i += used;
  }
  return p;
}

}  // namespace

RowWriter::RowWriter() {
  grow(4096);
  put('[');
}

void RowWriter::grow(std::size_t n) {
  const std::size_t capacity = std::max(capacity_ * 2, size_ + n);
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

void RowWriter::putText(const unsigned char* text, int length) {
  put('"');
  for (int i = 0; i < length;) {
    const int end = i + std::min(length - i, kTextSlice);
    char* p = room(kMaxBytesPerTextByte * std::size_t(end - i + 2));
    commit(writeJsonChars(p, text, length, i, end));
  }
  put('"');
}

void RowWriter::nextStatement() {
  if (!inBlock_) return;
  char* p = room(2);
  *p++ = ']', *p++ = '}';
  commit(p);
  inBlock_ = false;
}

void RowWriter::append(sqlite3_stmt* stmt) {
  const int columns = sqlite3_column_count(stmt);
  if (!inBlock_) {
    if (!firstBlock_) put(',');
    firstBlock_ = false;
    static constexpr char kColumns[] = "{\"columns\":[";
    std::memcpy(room(sizeof kColumns - 1), kColumns, sizeof kColumns - 1);
    size_ += sizeof kColumns - 1;
    for (int i = 0; i < columns; ++i) {
      if (i) put(',');
      const char* name = sqlite3_column_name(stmt, i);
      putText(reinterpret_cast<const unsigned char*>(name ? name : ""), name ? int(std::strlen(name)) : 0);
    }
    static constexpr char kRows[] = "],\"rows\":[";
    std::memcpy(room(sizeof kRows - 1), kRows, sizeof kRows - 1);
    size_ += sizeof kRows - 1;
    inBlock_ = true;
    firstRow_ = true;
  }
  if (!firstRow_) put(',');
  firstRow_ = false;
  put('[');
  for (int i = 0; i < columns; ++i) {
    if (i) put(',');
    switch (sqlite3_column_type(stmt, i)) {
      case SQLITE_INTEGER: {
        char* p = room(kMaxNumberBytes);
        commit(std::to_chars(p, p + kMaxNumberBytes, sqlite3_column_int64(stmt, i)).ptr);
        break;
      }
      case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(stmt, i);
        char* p = room(kMaxNumberBytes);
        if (!std::isfinite(d)) {
          std::memcpy(p, "null", 4);  // JSON has no infinities
          commit(p + 4);
          break;
        }
        // Shortest text that reads back as the same double.
        commit(std::to_chars(p, p + kMaxNumberBytes, d).ptr);
        break;
      }
      case SQLITE_TEXT: {
        const auto* text = sqlite3_column_text(stmt, i);
        putText(text, sqlite3_column_bytes(stmt, i));
        break;
      }
      case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
        const int size = sqlite3_column_bytes(stmt, i);
        char* p = room(4 * std::size_t(size) + 2);  // "255," a byte
        *p++ = '[';
        for (int b = 0; b < size; ++b) {
          if (b) *p++ = ',';
          p = std::to_chars(p, p + 3, bytes[b]).ptr;
        }
        *p++ = ']';
        commit(p);
        break;
      }
      default: {
        char* p = room(4);
        std::memcpy(p, "null", 4);
        commit(p + 4);
      }
    }
  }
  put(']');
}

QString RowWriter::finish() {
  nextStatement();
  put(']');
  return QString::fromLatin1(data_.get(), qsizetype(size_));  // ASCII only
}

QString RowWriter::takePart() {
  QString part = finish();
  size_ = 0;  // keeps the buffer for the next part
  put('[');
  firstBlock_ = true;
  return part;
}

}  // namespace nuvra::db
