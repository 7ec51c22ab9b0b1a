#include "db.h"

#include "../platform/platform.h"
#include "row_writer.h"

#include <QDir>
#include <QJsonObject>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace nuvra::db {

using bridge::CommandResult;

namespace {

// Long enough for a backup copy or a checkpoint by another connection to finish.
constexpr int kBusyTimeoutMs = 5000;
// Small enough that reading, sending and parsing overlap, large enough that the parts' own
// cost (a message each) stays small: with 8 MB of start-up rows, 64 KB parts answered in
// about 0.6 of the time one answer took, and 1 MB parts in 0.85.
constexpr qsizetype kAnswerPartBytes = 64 * 1024;
// 2^53: past it a JSON number no longer holds every integer exactly.
constexpr double kMaxSafeInteger = 9007199254740992.0;

QString sqliteMessage(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// The position in the parameter list that a placeholder names: "$3", "?3", ":3" and "@3"
// name the third value; a bare "?" names its own position. 0 = not a numbered placeholder.
int placeholderIndex(const char* name, int position) {
  if (!name) return position;
  if (!name[0] || !std::strchr("$?:@", name[0]) || !name[1]) return 0;
  long n = 0;
  for (const char* p = name + 1; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    n = n * 10 + (*p - '0');
    if (n > 1000000) return 0;
  }
  return int(n);
}

QString bindAll(sqlite3_stmt* stmt, const QJsonArray& params) {
  const int count = sqlite3_bind_parameter_count(stmt);
  for (int i = 1; i <= count; ++i) {
    const char* name = sqlite3_bind_parameter_name(stmt, i);
    const QString shown = name ? QString::fromUtf8(name) : QStringLiteral("?");
    const int index = placeholderIndex(name, i);
    if (index <= 0)
      return QStringLiteral("O marcador %1 não é um parâmetro numerado; use $1, $2…").arg(shown);
    if (index > params.size()) return QStringLiteral("Falta o valor do parâmetro %1.").arg(shown);
    const QJsonValue v = params.at(index - 1);
    int rc = SQLITE_OK;
    switch (v.type()) {
      case QJsonValue::Null:
      case QJsonValue::Undefined: rc = sqlite3_bind_null(stmt, i); break;
      case QJsonValue::Bool: rc = sqlite3_bind_int(stmt, i, v.toBool() ? 1 : 0); break;
      case QJsonValue::Double: {
        const double d = v.toDouble();
        if (std::trunc(d) == d && std::fabs(d) <= kMaxSafeInteger)
          rc = sqlite3_bind_int64(stmt, i, static_cast<sqlite3_int64>(d));
        else
          rc = sqlite3_bind_double(stmt, i, d);
        break;
      }
      case QJsonValue::String: {
        const QByteArray text = v.toString().toUtf8();
        rc = sqlite3_bind_text64(stmt, i, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
      }
      default: return QStringLiteral("O parâmetro %1 deve ser um número, um texto ou nulo.").arg(shown);
    }
    if (rc != SQLITE_OK) return sqliteMessage(sqlite3_db_handle(stmt));
  }
  return {};
}

}  // namespace

struct SqlService::Impl {
  QString dataDir;
  sqlite3* db = nullptr;
  QString path;

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
  std::thread thread;

  void loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stopping || !tasks.empty(); });
        if (tasks.empty()) return;  // stopping, and nothing left to run
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      task();
    }
  }

  void closeConnection() {
    if (!db) return;
    sqlite3_close_v2(db);
    db = nullptr;
    path.clear();
  }

  // Runs every statement of `sql` in order, with the same parameters; rows go to `rows`, and
  // to `part` whenever they have grown past a part's size.
  QString run(const QString& sql, const QJsonArray& params, RowWriter* rows,
              const std::function<void(const QString&)>& part = {}) {
    if (!db) return QStringLiteral("O banco de dados não está aberto.");
    const QByteArray text = sql.toUtf8();
    const char* next = text.constData();
    const char* end = next + text.size();
    while (next < end) {
      sqlite3_stmt* stmt = nullptr;
      const char* tail = nullptr;
      if (sqlite3_prepare_v2(db, next, int(end - next), &stmt, &tail) != SQLITE_OK) return sqliteMessage(db);
      next = tail;
      if (!stmt) continue;  // only white space or a comment
      if (QString error = bindAll(stmt, params); !error.isEmpty()) {
        sqlite3_finalize(stmt);
        return error;
      }
      if (rows) rows->nextStatement();
      int rc;
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!rows) continue;
        rows->append(stmt);
        if (part && rows->size() >= kAnswerPartBytes) part(rows->takePart());
      }
      sqlite3_finalize(stmt);
      if (rc != SQLITE_DONE) return sqliteMessage(db);
    }
    return {};
  }
};

SqlService::SqlService(QString dataDir) : d_(std::make_unique<Impl>()) {
  d_->dataDir = std::move(dataDir);
  d_->thread = std::thread([this] { d_->loop(); });
}

SqlService::~SqlService() {
  {
    std::lock_guard lock(d_->mutex);
    d_->stopping = true;
  }
  d_->wake.notify_one();
  d_->thread.join();
  d_->closeConnection();
}

void SqlService::post(std::function<void()> task) {
  {
    std::lock_guard lock(d_->mutex);
    d_->tasks.push_back(std::move(task));
  }
  d_->wake.notify_one();
}

bridge::Executor SqlService::executor() {
  return [this](std::function<void()> task) { post(std::move(task)); };
}

CommandResult SqlService::load(const QString& connection) {
  // Only a plain file name inside the data directory: a document cannot point the
  // connection at any other file.
  static const QRegularExpression kConnection(QStringLiteral("^sqlite:([A-Za-z0-9][A-Za-z0-9._-]{0,127})$"));
  const auto match = kConnection.match(connection);
  if (!match.hasMatch())
    return CommandResult::fail(
        QStringLiteral("Conexão de banco inválida: “%1”. Use sqlite: seguido do nome de um arquivo.").arg(connection));
  if (d_->dataDir.isEmpty() || !platform::ensureDirectory(d_->dataDir))
    return CommandResult::fail(QStringLiteral("Não foi possível encontrar a pasta de dados do Nuvra."));
  const QString path = QDir(d_->dataDir).filePath(match.captured(1));
  if (d_->db && d_->path == path) return CommandResult::ok(connection);
  d_->closeConnection();

  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  auto failWith = [&](QString message) {
    sqlite3_close_v2(db);
    return CommandResult::fail(std::move(message));
  };
  if (rc != SQLITE_OK) return failWith(db ? sqliteMessage(db) : QStringLiteral("out of memory"));
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Read the schema before anything can write: a file that is not a database fails here,
  // untouched, instead of in a pragma that might already have changed it.
  if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK)
    return failWith(sqliteMessage(db));
  if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr) != SQLITE_OK)
    return failWith(sqliteMessage(db));
  d_->db = db;
  d_->path = path;
  return CommandResult::ok(connection);
}

CommandResult SqlService::execute(const QString& sql, const QJsonArray& params) {
  if (QString error = d_->run(sql, params, nullptr); !error.isEmpty()) return CommandResult::fail(error);
  return CommandResult::ok(QJsonObject{{"rowsAffected", qint64(sqlite3_changes64(d_->db))},
                                       {"lastInsertId", qint64(sqlite3_last_insert_rowid(d_->db))}});
}

CommandResult SqlService::select(const QString& sql, const QJsonArray& params,
                                 const std::function<void(const QString&)>& part) {
  RowWriter rows;
  // A failure after some parts went out still fails the call: the page drops what came.
  if (QString error = d_->run(sql, params, &rows, part); !error.isEmpty()) return CommandResult::fail(error);
  return CommandResult::okJsonText(rows.finish());
}

CommandResult SqlService::close() {
  d_->closeConnection();
  return CommandResult::ok();
}

}  // namespace nuvra::db
