/*
 * Builds one simulated computer per test device. Each one gets a copy of the page's template
 * database loaded through its own SqlService and a julianday that reads the shared test clock plus
 * this computer's skew. Its template clock rows and device meta are renamed to it, and it gets a
 * FolderRemote on the shared drive folder and an Engine. exec, rows and value each run one
 * statement as an exclusive job on the SQL thread.
 */
#include "sync_fixture.h"

#include "sync/replicated.h"
#include "sync/store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <mutex>

namespace nuvra::sync::test {

using bridge::CommandResult;

QString pageTemplate() {
  static std::once_flag once;
  static QTemporaryDir dir;
  static QString file;
  // call_once builds the template at most once per run, shared by every Computer. The static
  // QTemporaryDir keeps the generated file until the program ends.
  std::call_once(once, [] {
    // Made by the build; made here only when the build's copy is missing.
    if (QFile::exists(QStringLiteral(NUVRA_PAGE_DB))) {
      file = QStringLiteral(NUVRA_PAGE_DB);
      return;
    }
    const QString source = QStringLiteral(NUVRA_SOURCE_DIR);
    const QString out = dir.filePath(QStringLiteral("page.db"));
    QProcess node;
    node.setWorkingDirectory(source);
    node.start(source + QStringLiteral("/node_modules/.bin/vite-node"),
               {source + QStringLiteral("/tests/support/page-schema.ts"), QStringLiteral("--"), out,
                QStringLiteral("modelo")});
    const bool finished = node.waitForFinished(120000);
    if (!finished || node.exitCode() != 0 || !QFile::exists(out)) {
      ADD_FAILURE() << "tests/support/page-schema.ts failed (npm install done?): "
                    << node.readAllStandardError().toStdString();
      // On failure file stays empty, which the Computer constructor reports through EXPECT_FALSE.
      return;
    }
    file = out;
  });
  return file;
}

namespace {

// julianday('now') on the test clock. Any other argument is not used by the change log.
void fakeJulianDay(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // The Computer is registered as user data, so now() applies this computer's skew.
  const auto* c = static_cast<const Computer*>(sqlite3_user_data(ctx));
  const auto* arg = argc == 1 ? sqlite3_value_text(argv[0]) : nullptr;
  if (!arg || std::strcmp(reinterpret_cast<const char*>(arg), "now") != 0) {
    sqlite3_result_error(ctx, "julianday: the test clock only knows 'now'", -1);
    return;
  }
  // Half a millisecond in, so the triggers' truncation gives back the same millisecond.
  sqlite3_result_double(ctx, (double(c->now()) + 0.5) / 86400000.0 + 2440587.5);
}

}  // namespace

Computer::Computer(const QString& dev, const QString& driveDir, SimClock& clock, qint64 skewMs, Options options)
    : device(dev), clock_(clock), skew_(skewMs) {
  const QString tmpl = pageTemplate();
  EXPECT_FALSE(tmpl.isEmpty());
  QFile::copy(tmpl, QDir(dir_.path()).filePath(QStringLiteral("nuvra.db")));
  sql_ = std::make_unique<db::SqlService>(dir_.path());
  std::promise<CommandResult> loaded;
  // load is posted to the service, and the constructor blocks on the promise until it answers.
  sql_->post([&] { loaded.set_value(sql_->load(QStringLiteral("sqlite:nuvra.db"))); });
  const CommandResult r = loaded.get_future().get();
  EXPECT_TRUE(r.isOk()) << r.error().toStdString();
  // What the page's change-log setup does to a database copied from another computer.
  const CommandResult setup = sql_->runExclusive([&](sqlite3* db) {
    // Registered on the connection this job receives, so triggers that call julianday('now') read
    // this computer's clock.
    sqlite3_create_function(db, "julianday", 1, SQLITE_UTF8, this, fakeJulianDay, nullptr, nullptr);
    Sql s(db);
    // The template's clock rows carry the device name given to page-schema.ts; they become this
    // device's and are marked pending.
    s.exec(QStringLiteral("UPDATE sync_clock SET dev = ?1, pending = 1 WHERE dev = 'modelo'"), {device});
    s.setMeta(QStringLiteral("device"), device);
    return s.error().isEmpty() ? CommandResult::ok() : CommandResult::fail(s.error());
  });
  EXPECT_TRUE(setup.isOk()) << setup.error().toStdString();
  remote_ = std::make_unique<FolderRemote>(driveDir, dir_.path());
  // Unless the test supplies its own clock, the engine reads the same skewed clock as the
  // triggers.
  if (!options.now) options.now = [this] { return now(); };
  if (options.version.isEmpty()) options.version = QStringLiteral("0.34.0");
  options.settledFileMs = 0;
  engine_ = std::make_unique<Engine>(*sql_, *remote_, dir_.path(), device, std::move(options));
}

Computer::~Computer() {
  engine_.reset();
  remote_.reset();
  sql_.reset();
}

bool Computer::exec(const QString& sql, const QJsonArray& params, bool mayFail) {
  QString error;
  sql_->runExclusive([&](sqlite3* db) {
    Sql s(db);
    s.exec(sql, params);
    error = s.error();
    // The job reports ok even when the statement failed; the error goes out through the captured
    // string instead.
    return CommandResult::ok();
  });
  if (!mayFail) {
    EXPECT_TRUE(error.isEmpty()) << device.toStdString() << ": " << error.toStdString() << "\n" << sql.toStdString();
  }
  return error.isEmpty();
}

std::vector<QJsonArray> Computer::rows(const QString& sql, const QJsonArray& params) {
  std::vector<QJsonArray> out;
  sql_->runExclusive([&](sqlite3* db) {
    Sql s(db);
    out = s.rows(sql, params);
    EXPECT_TRUE(s.error().isEmpty()) << s.error().toStdString();
    return CommandResult::ok();
  });
  return out;
}

QJsonValue Computer::value(const QString& sql, const QJsonArray& params) {
  const auto r = rows(sql, params);
  // Undefined, not null, marks a missing row, so a stored NULL and no row at all differ in
  // assertions.
  return r.empty() || r.front().isEmpty() ? QJsonValue(QJsonValue::Undefined) : r.front().at(0);
}

QStringList Computer::content() {
  QStringList out;
  for (const Table& t : replicatedTables()) {
    // The key expression is column 0, so ORDER BY 1 sorts by key text and r.at(0) gives the key
    // for the local-setting check.
    for (const QJsonArray& r :
         rows(QStringLiteral("SELECT %1, * FROM %2 ORDER BY 1").arg(rowKeySql(t), ident(t.name)))) {
      if (t.name == QLatin1String("settings") && isLocalSetting(r.at(0).toString())) continue;
      out << t.name + QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(r).toJson(QJsonDocument::Compact));
    }
  }
  return out;
}

}  // namespace nuvra::sync::test
