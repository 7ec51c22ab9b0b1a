#include "db.h"

#include "../platform/platform.h"
#include "row_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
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

// UTF-8 of `text` with every lone surrogate as U+FFFD. QString::toUtf8 writes "?" for one, and
// a page's string can carry one (a window title cut inside an emoji): the replacement
// character keeps the place of what was lost, as the sampler's own titles do.
QByteArray utf8(const QString& text) {
  const qsizetype n = text.size();
  const QChar* c = text.constData();
  qsizetype i = 0;
  for (; i < n; ++i)
    if (c[i].isSurrogate()) break;
  if (i == n) return text.toUtf8();
  QString fixed = text;
  for (; i < n; ++i) {
    if (!c[i].isSurrogate()) continue;
    if (c[i].isHighSurrogate() && i + 1 < n && c[i + 1].isLowSurrogate()) ++i;
    else fixed[i] = QChar(QChar::ReplacementCharacter);
  }
  return fixed.toUtf8();
}

bool onlyBlank(const char* p, const char* end) {
  for (; p < end; ++p)
    if (!std::isspace(static_cast<unsigned char>(*p))) return false;
  return true;
}

// Whether the first word of `sql`, past white space and comments, is `word`.
bool firstWordIs(const char* sql, const char* word) {
  const char* p = sql;
  for (;;) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (p[0] == '-' && p[1] == '-') {
      while (*p && *p != '\n') ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      const char* end = std::strstr(p + 2, "*/");
      p = end ? end + 2 : p + std::strlen(p);
    } else {
      break;
    }
  }
  const std::size_t n = std::strlen(word);
  return sqlite3_strnicmp(p, word, int(n)) == 0 && !std::isalnum(static_cast<unsigned char>(p[n])) && p[n] != '_';
}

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
    if (index <= 0) return QStringLiteral("O marcador %1 não é um parâmetro numerado; use $1, $2…").arg(shown);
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
        else rc = sqlite3_bind_double(stmt, i, d);
        break;
      }
      case QJsonValue::String: {
        const QByteArray text = utf8(v.toString());
        rc = sqlite3_bind_text64(stmt, i, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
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
  // `path` for readers on other threads (readSnapshot), under `mutex`.
  QString openPath;

  // What the authorizer refused, in the user's words: SQLite itself only says "not authorized".
  QString refused;
  // Files a backup prepared, each for one VACUUM INTO (absolute, cleaned paths).
  QStringList vacuumTargets;
  // A VACUUM is being stepped: it attaches its own target while it runs.
  bool inVacuum = false;
  // A write batch holds the transaction: the statements it runs may not end it. A statement
  // that tries is left for the batch to run outside its transaction.
  bool inBatch = false;
  bool wantsOwnTransaction = false;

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

  // The write queue sends the same few statements thousands of times: each is prepared once
  // (with its triggers and foreign-key checks, most of what a small write costs) and kept.
  static constexpr qsizetype kCachedStatements = 64;
  QHash<QByteArray, sqlite3_stmt*> cached;

  void dropCache() {
    for (sqlite3_stmt* stmt : std::as_const(cached)) sqlite3_finalize(stmt);
    cached.clear();
  }

  void closeConnection() {
    if (!db) return;
    dropCache();
    sqlite3_close_v2(db);
    db = nullptr;
    path.clear();
    std::lock_guard lock(mutex);
    openPath.clear();
  }

  static QString targetKey(const QString& file) { return QDir::cleanPath(QFileInfo(file).absoluteFilePath()); }

  // The page's SQL runs on the user's data with the user's rights: it may change the data,
  // never reach another file (ATTACH, VACUUM INTO), unlock the schema or load code.
  static int authorize(void* self, int action, const char* a1, const char* a2, const char*, const char*) {
    auto* d = static_cast<Impl*>(self);
    auto deny = [d](const char* why) {
      d->refused = QString::fromUtf8(why);
      return SQLITE_DENY;
    };
    switch (action) {
      case SQLITE_ATTACH: {
        if (!d->inVacuum) return deny("ATTACH não é permitido: o Nuvra usa um só banco de dados.");
        const QString file = QString::fromUtf8(a1 ? a1 : "");
        if (file.isEmpty()) return SQLITE_OK;  // a plain VACUUM rebuilds through a temporary database
        if (d->vacuumTargets.removeOne(targetKey(file))) return SQLITE_OK;
        return deny("VACUUM INTO só grava no arquivo que a cópia de segurança acabou de preparar.");
      }
      case SQLITE_DETACH: return deny("DETACH não é permitido: o Nuvra usa um só banco de dados.");
      case SQLITE_PRAGMA:
        if (a1 && sqlite3_stricmp(a1, "writable_schema") == 0) return deny("PRAGMA writable_schema não é permitido.");
        break;
      case SQLITE_FUNCTION:
        if (a2 && sqlite3_stricmp(a2, "load_extension") == 0)
          return deny("Carregar extensões do SQLite não é permitido.");
        break;
      case SQLITE_TRANSACTION:
      case SQLITE_SAVEPOINT:
        if (d->inBatch && !d->inVacuum) {
          d->wantsOwnTransaction = true;
          return deny("Esta instrução precisa da própria transação.");
        }
        break;
      default: break;
    }
    return SQLITE_OK;
  }

  QString failure() {
    QString message = refused.isEmpty() ? sqliteMessage(db) : refused;
    refused.clear();
    return message;
  }

  // Runs every statement of `text` from byte `from` on, in order, with the same parameters;
  // rows go to `rows`, and to `part` whenever they have grown past a part's size. Inside a
  // batch (`ownTransactionAt` given), a statement that needs a transaction of its own (BEGIN,
  // SAVEPOINT, VACUUM) is not run: its offset is left there and the run stops.
  QString run(const QByteArray& text, qsizetype from, const QJsonArray& params, RowWriter* rows,
              const std::function<void(const QString&)>& part = {}, qsizetype* ownTransactionAt = nullptr) {
    if (!db) return QStringLiteral("O banco de dados não está aberto.");
    const char* begin = text.constData();
    const char* next = begin + from;
    const char* end = begin + text.size();
    // Inside a batch, a text of one statement is kept prepared for the next time it comes.
    const bool cache = ownTransactionAt && from == 0;
    refused.clear();
    while (next < end) {
      sqlite3_stmt* stmt = nullptr;
      const char* tail = nullptr;
      const char* start = next;
      bool keep = false;
      if (cache && start == begin) {
        if (sqlite3_stmt* kept = cached.value(text)) {
          stmt = kept;
          tail = end;
          keep = true;
        }
      }
      wantsOwnTransaction = false;
      if (!stmt && sqlite3_prepare_v3(db, next, int(end - next), cache ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, &tail) !=
                       SQLITE_OK) {
        if (ownTransactionAt && wantsOwnTransaction) {
          refused.clear();
          *ownTransactionAt = start - begin;
          return {};
        }
        return failure();
      }
      next = tail;
      if (!stmt) continue;  // only white space or a comment
      const bool vacuum = !keep && firstWordIs(sqlite3_sql(stmt), "VACUUM");
      if (vacuum && ownTransactionAt) {
        sqlite3_finalize(stmt);
        *ownTransactionAt = start - begin;
        return {};
      }
      if (!keep && cache && start == begin && onlyBlank(tail, end)) {
        if (cached.size() >= kCachedStatements) dropCache();
        cached.insert(text, stmt);
        keep = true;
      }
      const auto done = [&] {
        if (!keep) return void(sqlite3_finalize(stmt));
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
      };
      if (QString error = bindAll(stmt, params); !error.isEmpty()) {
        done();
        return error;
      }
      if (rows) rows->nextStatement();
      inVacuum = vacuum;
      int rc;
      while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!rows) continue;
        rows->append(stmt);
        if (part && rows->size() >= kAnswerPartBytes) part(rows->takePart());
      }
      inVacuum = false;
      // The message first: resetting a kept statement would replace it.
      QString error = rc == SQLITE_DONE ? QString() : failure();
      done();
      if (!error.isEmpty()) return error;
    }
    return {};
  }

  // A call ends with no transaction of its own left open: a BEGIN without its end would
  // otherwise take every later write into a transaction that nothing commits.
  QString endCall(QString error) {
    if (!db || sqlite3_get_autocommit(db)) return error;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (!error.isEmpty()) return error + QStringLiteral(" (a transação aberta foi desfeita)");
    return QStringLiteral("A transação aberta por este comando não foi concluída e foi desfeita.");
  }

  QString runAlone(const QByteArray& text, qsizetype from, const QJsonArray& params) {
    return endCall(run(text, from, params, nullptr));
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

void SqlService::allowVacuumInto(const QString& file) {
  post([d = d_.get(), key = Impl::targetKey(file)] {
    if (!d->vacuumTargets.contains(key)) d->vacuumTargets << key;
  });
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
  // The open connection is never given up for another file: a reload of the page must not
  // move the writes to another database, nor lose the one it has to a file that fails.
  if (d_->db) {
    if (d_->path == path) return CommandResult::ok(connection);
    return CommandResult::fail(QStringLiteral("O banco de dados “%1” já está aberto; feche-o antes de abrir outro.")
                                   .arg(QFileInfo(d_->path).fileName()));
  }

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
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_set_authorizer(db, &Impl::authorize, d_.get());
  d_->db = db;
  d_->path = path;
  {
    std::lock_guard lock(d_->mutex);
    d_->openPath = path;
  }
  return CommandResult::ok(connection);
}

CommandResult SqlService::execute(const QString& sql, const QJsonArray& params) {
  if (QString error = d_->runAlone(utf8(sql), 0, params); !error.isEmpty()) return CommandResult::fail(error);
  return CommandResult::ok(QJsonObject{{"rowsAffected", qint64(sqlite3_changes64(d_->db))},
                                       {"lastInsertId", qint64(sqlite3_last_insert_rowid(d_->db))}});
}

CommandResult SqlService::executeBatch(const QJsonArray& jobs) {
  Impl& d = *d_;
  if (!d.db) return CommandResult::fail(QStringLiteral("O banco de dados não está aberto."));
  struct Statement {
    int job;
    int index;
    QByteArray text;
    QJsonArray params;
  };
  // The statements written in the transaction so far, to write again should SQLite drop it.
  std::vector<Statement> done;
  QJsonArray failures;
  std::vector<bool> failed(std::size_t(jobs.size()), false);
  auto fail = [&](int job, int index, const QString& error) {
    failed[std::size_t(job)] = true;
    failures.append(QJsonObject{{"job", job}, {"statement", index}, {"error", error}});
  };
  auto exec = [&](const char* sql) { return sqlite3_exec(d.db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
  // One transaction for the whole batch, so that its writes reach the disk once. Without it
  // (it could not start, or SQLite ended it) each statement is a transaction of its own.
  bool inTransaction = exec("BEGIN IMMEDIATE");
  auto lost = [&] {
    // SQLite rolled the transaction back (a full disk, a ROLLBACK conflict clause): what the
    // batch had written in it is written again, statement by statement.
    inTransaction = false;
    for (const Statement& again : done)
      if (QString error = d.runAlone(again.text, 0, again.params); !error.isEmpty())
        fail(again.job, again.index, error);
    done.clear();
  };
  for (int j = 0; j < jobs.size(); ++j) {
    const QJsonArray list = jobs.at(j).toArray();
    for (int s = 0; s < list.size(); ++s) {
      const QJsonObject item = list.at(s).toObject();
      const QJsonValue sql = item.value("sql"), params = item.value("params");
      if (!sql.isString() || !(params.isArray() || params.isUndefined() || params.isNull())) {
        fail(j, s, QStringLiteral("Cada instrução do lote deve ter “sql” (um texto) e “params” (uma lista)."));
        break;
      }
      Statement statement{j, s, utf8(sql.toString()), params.toArray()};
      QString error;
      if (inTransaction) {
        qsizetype ownAt = -1;
        d.inBatch = true;
        error = d.run(statement.text, 0, statement.params, nullptr, {}, &ownAt);
        d.inBatch = false;
        if (error.isEmpty() && ownAt >= 0) {
          // A statement that opens or ends a transaction, or a VACUUM, runs between the
          // batch's transactions, as it would have alone.
          if (exec("COMMIT")) done.clear();
          else lost();
          error = d.runAlone(statement.text, ownAt, statement.params);
          inTransaction = exec("BEGIN IMMEDIATE");
        } else if (!error.isEmpty() && sqlite3_get_autocommit(d.db)) {
          fail(j, s, error);
          lost();
          break;
        } else if (error.isEmpty()) {
          done.push_back(std::move(statement));
        }
      } else {
        error = d.runAlone(statement.text, 0, statement.params);
      }
      if (!error.isEmpty()) {
        // The job stops at its first failure, as it did one statement at a time.
        fail(j, s, error);
        break;
      }
    }
  }
  if (inTransaction && !exec("COMMIT")) {
    exec("ROLLBACK");
    lost();
  }
  return CommandResult::ok(failures);
}

CommandResult SqlService::select(const QString& sql, const QJsonArray& params,
                                 const std::function<void(const QString&)>& part) {
  RowWriter rows;
  // A failure after some parts went out still fails the call: the page drops what came.
  if (QString error = d_->endCall(d_->run(utf8(sql), 0, params, &rows, part)); !error.isEmpty())
    return CommandResult::fail(error);
  return CommandResult::okJsonText(rows.finish());
}

CommandResult SqlService::readSnapshot(const std::function<CommandResult(sqlite3*)>& read) {
  QString path;
  {
    std::lock_guard lock(d_->mutex);
    path = d_->openPath;
  }
  if (path.isEmpty()) return CommandResult::fail(QStringLiteral("O banco de dados não está aberto."));
  sqlite3* db = nullptr;
  const QByteArray file = QFile::encodeName(path);
  if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    const QString error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    return CommandResult::fail(error);
  }
  sqlite3_busy_timeout(db, 5000);
  CommandResult result = CommandResult::fail(QString());
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
    result = read(db);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  } else {
    result = CommandResult::fail(QString::fromUtf8(sqlite3_errmsg(db)));
  }
  sqlite3_close(db);
  return result;
}

CommandResult SqlService::runExclusive(const std::function<CommandResult(sqlite3*)>& job) {
  std::promise<CommandResult> answer;
  post([&] {
    Impl& d = *d_;
    if (!d.db) return answer.set_value(CommandResult::fail(QStringLiteral("O banco de dados não está aberto.")));
    CommandResult result = job(d.db);
    if (QString error = d.endCall(result.isOk() ? QString() : result.error()); !error.isEmpty())
      result = CommandResult::fail(error);
    answer.set_value(std::move(result));
  });
  return answer.get_future().get();
}

CommandResult SqlService::close() {
  d_->closeConnection();
  return CommandResult::ok();
}

}  // namespace nuvra::db
