// Simulated computers for the sync tests: each one a real SQLite database made by the page's
// own migrations and change log (tests/support/page-schema.ts), its own SQL service thread,
// data folder and engine, all meeting in one FolderRemote directory. Time is simulated:
// SQLite's julianday('now'), which the triggers date changes with, and the engine's clock
// read the same test clock plus the computer's own skew.
#pragma once

#include "db/db.h"
#include "sync/engine.h"
#include "sync/folder_remote.h"
#include "test_support.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

#include <QJsonDocument>

// Readable failure messages for JSON values.
inline void PrintTo(const QJsonValue& v, std::ostream* os) {
  *os << (v.isUndefined() ? std::string("(nada)")
                          : QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString());
}

namespace nuvra::sync::test {

// The test's wall clock, in ms since the epoch.
struct SimClock {
  std::atomic<qint64> now{1'750'000'000'000};
  void advance(qint64 ms = 1) { now += ms; }
};

// A database file as the page leaves it on first open (made by the build from the page's
// own migrations and change log; by the test itself when that copy is missing).
QString pageTemplate();

class Computer {
 public:
  Computer(const QString& device, const QString& driveDir, SimClock& clock, qint64 skewMs = 0, Options options = {});
  ~Computer();

  const QString device;
  QString dataDir() const { return dir_.path(); }
  qint64 now() const { return clock_.now + skew_; }

  // A write as the page makes it (the triggers record it); fails the test on an SQL error
  // unless `mayFail`. Answers whether it ran.
  bool exec(const QString& sql, const QJsonArray& params = {}, bool mayFail = false);
  std::vector<QJsonArray> rows(const QString& sql, const QJsonArray& params = {});
  QJsonValue value(const QString& sql, const QJsonArray& params = {});

  // The replicated content, one line per row, table by table in key order (local-only
  // settings left out): two computers are in step when these are equal.
  QStringList content();

  Engine& engine() { return *engine_; }
  FolderRemote& remote() { return *remote_; }
  db::SqlService& sql() { return *sql_; }

 private:
  QTemporaryDir dir_;
  SimClock& clock_;
  qint64 skew_;
  std::unique_ptr<db::SqlService> sql_;
  std::unique_ptr<FolderRemote> remote_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace nuvra::sync::test
