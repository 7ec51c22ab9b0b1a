// Real SQLite files for the backup tests: a database of the app's shape with a mark to tell
// copies apart, and a look at what a file holds.
#pragma once

#include "backup.h"

#include <sqlite3.h>

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace nuvra::backup::test {

inline void run(sqlite3* db, const QString& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
      << sql.toStdString() << ": " << (error ? error : "");
}

inline sqlite3* open(const QString& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  return db;
}

// The core tables, a `marks` table holding `mark`, at schema version `version`.
inline void makeDatabase(const QString& path, const QString& mark, int version = 12, bool wal = false) {
  sqlite3* db = open(path);
  if (wal) run(db, "PRAGMA journal_mode = WAL");
  for (const QString& table : kCoreTables) run(db, QString("CREATE TABLE %1 (id TEXT PRIMARY KEY)").arg(table));
  run(db, "CREATE TABLE marks (mark TEXT)");
  run(db, QString("INSERT INTO marks VALUES ('%1')").arg(mark));
  run(db, QString("PRAGMA user_version = %1").arg(version));
  sqlite3_close(db);
}

// What a file holds, read as the app would open it (companions included): its marks joined
// by "+", or "(ilegível)" when SQLite cannot read it whole.
inline QString marksOf(const QString& path) {
  if (!QFile::exists(path)) return "(ausente)";
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "(ilegível)";
  }
  QStringList marks;
  sqlite3_stmt* check = nullptr;
  bool whole = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
               sqlite3_step(check) == SQLITE_ROW &&
               QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
  sqlite3_finalize(check);
  sqlite3_stmt* stmt = nullptr;
  if (whole && sqlite3_prepare_v2(db, "SELECT mark FROM marks ORDER BY rowid", -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW)
      marks << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  } else {
    whole = false;
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return whole ? marks.join('+') : "(ilegível)";
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

inline QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace nuvra::backup::test
