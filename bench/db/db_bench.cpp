// The database benchmark's native half:
//   nuvra_bench_db generate <nuvra.db>          fills a migrated database with three years of a heavy user
//   nuvra_bench_db floor <nuvra.db> <cases.json> <runs>
//                                                runs each case's statements straight through the SQLite C API
//                                                and prints {"case": median ms, ...}
//   nuvra_bench_db batch <nuvra.db> <statements.json>
//                                                runs the list's statements in one transaction
//                                                (BEGIN IMMEDIATE … COMMIT) and prints its ms
//   nuvra_bench_db reports <nuvra.db> <runs> [30|90|all]
//                                                the reports page's figures read with plain selects and
//                                                summed in plain loops (reports_floor.cpp); prints the median ms
//   nuvra_bench_db reports-figures <nuvra.db> [30|90|all]
//                                                the same figures as JSON, to hold against the app's
// cases.json: {"name": [{"sql": "...", "params": [...]}, ...], ...} — the same statements the
// app runs through its bridge, so the two figures differ only by what lies between them.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include "reports_floor.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds and times a benchmark database through the SQLite C API, with main choosing the mode from
// the first argument. generate fills an already migrated file with deterministic rows inside one
// transaction, using reusable prepared Insert statements, and flags the load in sync_meta while it
// writes. floor and batch read JSON statement lists and feed each statement to runStatement, which
// binds, steps and reads every column. floor keeps the median of timed runs after one warm-up;
// batch times a single write transaction. Any SQLite or file failure goes to die, which prints the
// message and exits with status 1, and the two report modes are handed whole to
// reports_floor::main.
[[noreturn]] void die(sqlite3* db, const char* what) {
  std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "?");
  std::exit(1);
}

// Runs one or more semicolon-separated statements with no row callback. Any error ends the process
// and reports the SQL text itself as the failing step.
void exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) die(db, sql);
}

// Deterministic, so every run measures the same database.
struct Rng {
  // A 64-bit xorshift state with a fixed nonzero seed. A zero state would shift and xor to zero
  // forever, so the seed must not be zero.
  std::uint64_t s = 0x9e3779b97f4a7c15ull;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  // Takes the result modulo n, so n must be positive. Each call advances the one shared state, so
  // adding, removing or reordering a call in generate changes every value drawn after it.
  int below(int n) { return int(next() % std::uint64_t(n)); }
};

// Sixteen entries, matching the r.below(16) in words. The accented words are stored as multi-byte
// UTF-8 text.
const char* kWords[] = {"campanha", "logo",   "post",    "carrossel", "vídeo", "apresentação", "revisão", "cliente",
                        "ajuste",   "banner", "stories", "capa",      "arte",  "roteiro",      "edição",  "final"};
const char* kExes[] = {"Photoshop.exe", "Illustrator.exe", "chrome.exe",   "Figma.exe",
                       "AfterFX.exe",   "WINWORD.EXE",     "explorer.exe", "Slack.exe"};

// Joins n words picked from kWords with single spaces, with no leading or trailing space. An n of
// 0 gives an empty string.
std::string words(Rng& r, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += kWords[r.below(16)];
  }
  return out;
}

// Ids in the shape of a UUID, increasing so that the generator appends to its indexes.
// bench/db.mjs names a few of them: keep the two in step.
std::string uuid(const char* prefix, int n) {
  // Prefix "t" and n 255 give "t-000000ff-0000-4000-8000-000000000000". The zero-padded
  // fixed-width hex makes ids of one prefix sort as text in the order of n.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s-%08x-0000-4000-8000-000000000000", prefix, n);
  return buf;
}

// Wraps one prepared INSERT that is bound and run over and over. Each binder takes the next
// placeholder, so a chain of calls must follow the statement's placeholder order exactly. run
// steps once, resets, and starts binding again at placeholder 1. Bindings are not cleared, but
// every chain in generate rebinds all of the statement's placeholders.
struct Insert {
  sqlite3* db;
  sqlite3_stmt* stmt = nullptr;
  int i = 0;
  Insert(sqlite3* d, const char* sql) : db(d) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) die(db, sql);
  }
  // Finalizing needs the connection still open. generate ensures this by letting each block's
  // Inserts go out of scope before COMMIT and sqlite3_close.
  ~Insert() { sqlite3_finalize(stmt); }
  Insert& t(const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as uuid() results may be
    // destroyed right after binding.
    sqlite3_bind_text(stmt, ++i, v.c_str(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Insert& n(std::int64_t v) {
    sqlite3_bind_int64(stmt, ++i, v);
    return *this;
  }
  Insert& null() {
    sqlite3_bind_null(stmt, ++i);
    return *this;
  }
  void run() {
    // A constraint failure, such as a duplicate id, ends the process rather than skipping the row.
    if (sqlite3_step(stmt) != SQLITE_DONE) die(db, "insert");
    sqlite3_reset(stmt);
    i = 0;
  }
};

// Creates no tables: the schema (sync_meta, clients, tasks and the rest) must already exist, or
// the first insert dies.
void generate(const char* path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path, &db) != SQLITE_OK) die(db, "open");
  // Written behind the change log, as rows that existed before it; dated by the setup.
  exec(db, "PRAGMA synchronous=OFF; PRAGMA cache_size=-262144");
  // The marker is set before BEGIN and deleted only after COMMIT, so it stands for the whole load.
  exec(db, "INSERT INTO sync_meta (key, value) VALUES ('applying', '1')");
  // One transaction holds every row; without it, each insert would commit and sync on its own.
  exec(db, "BEGIN");
  Rng r;
  const std::int64_t start = 1'640'995'200'000;  // three years before the end of 2024
  // Three 365-day years in milliseconds: 3 × 365 × 86,400,000 = 94,608,000,000.
  const std::int64_t span = 3LL * 365 * 86'400'000;

  // The totals come to 300,000 segments (30,000 sessions × 10). Windows come to 33 per session
  // plus one on every third session: 990,000 + 10,000 = 1,000,000, which is exactly the cap in the
  // window loop.
  constexpr int kClients = 40, kProjects = 150, kTasks = 3000, kSessions = 30000, kSegmentsPer = 10, kWindowsPer = 33,
                kNotes = 5000;
  {
    Insert c(db, "INSERT INTO clients (id, name, color, archived, created_at) VALUES (?, ?, '#3b9eff', 0, ?)");
    for (int i = 0; i < kClients; ++i)
      c.t(uuid("c", i)).t("Cliente " + words(r, 1) + " " + std::to_string(i)).n(start).run();
    Insert p(
        db,
        "INSERT INTO projects (id, name, client_id, color, status, created_at) VALUES (?, ?, ?, '#f2684a', 'open', ?)");
    for (int i = 0; i < kProjects; ++i)
      p.t(uuid("p", i))
          .t("Projeto " + words(r, 2))
          .t(uuid("c", r.below(kClients)))
          .n(start + r.below(1000) * 86'400'000LL)
          .run();
    Insert g(db, "INSERT INTO tags (id, name, color) VALUES (?, ?, '#8b8d98')");
    for (int i = 0; i < 20; ++i) g.t(uuid("g", i)).t(words(r, 1) + std::to_string(i)).run();
    Insert s(db, "INSERT INTO settings (key, value) VALUES (?, ?)");
    for (int i = 0; i < 30; ++i)
      s.t("bench.chave" + std::to_string(i)).t("{\"valor\":" + std::to_string(i) + "}").run();
    // Kept up to date, as by a user who opens the app every day: the next occurrence is
    // more than the lead days away, so a start measures the load and not a catch-up.
    Insert rc(db,
              "INSERT INTO recurrences (id, rule, template, next_due, lead_days, paused, created_at) VALUES (?, "
              "'{\"kind\":\"weekly\",\"days\":[1]}', ?, date('now', 'weekday 1', '+7 days'), 3, 0, ?)");
    // The created_at of start + i only gives the recurrences an order.
    for (int i = 0; i < 20; ++i) rc.t(uuid("r", i)).t("{\"title\":\"" + words(r, 3) + "\"}").n(start + i).run();
  }
  // Open tasks draw from the first four entries through below(4), so they are never st-done.
  const char* statuses[] = {"st-todo", "st-doing", "st-review", "st-client", "st-done"};
  {
    Insert t(db,
             "INSERT INTO tasks (id, title, type_id, client_id, project_id, status_id, position, priority, program_exe,"
             " due_date, estimate_min, created_at, updated_at, completed_at, count_mode) VALUES"
             " (?, ?, 'ty-artes', ?, ?, ?, ?, ?, ?, '2024-06-01', ?, ?, ?, ?, 'program')");
    Insert tt(db, "INSERT OR IGNORE INTO task_tags (task_id, tag_id) VALUES (?, ?)");
    Insert sc(db,
              "INSERT INTO status_changes (id, task_id, from_status_id, to_status_id, from_kind, to_kind, is_rework,"
              " changed_at) VALUES (?, ?, 'st-doing', 'st-review', 'doing', 'review', 0, ?)");
    Insert ck(db,
              "INSERT INTO checklist_items (id, task_id, text, done, position, created_at) VALUES (?, ?, ?, ?, ?, ?)");
    // These running counters keep status-change and checklist ids unique across all tasks, not
    // just within one task.
    int changes = 0, items = 0;
    for (int i = 0; i < kTasks; ++i) {
      // Spreads creation evenly over the span. Task 1500 is created at start + 47,304,000,000,
      // half the span.
      const std::int64_t created = start + std::int64_t(double(span) * i / kTasks);
      // All tasks but the last 200, which are the newest, are done. A done task completes five
      // days after creation; an open one gets a NULL completed_at.
      const bool done = i < kTasks - 200;
      // Position is the task index, priority is 0–3, and the estimate is 60–659 minutes.
      // program_exe is only ever one of the first two executables.
      t.t(uuid("t", i))
          .t(words(r, 4))
          .t(uuid("c", r.below(kClients)))
          .t(uuid("p", r.below(kProjects)))
          .t(done ? "st-done" : statuses[r.below(4)])
          .n(i)
          .n(r.below(4))
          .t(kExes[r.below(2)])
          .n(60 + r.below(600))
          .n(created)
          .n(created + 86'400'000);
      if (done) t.n(created + 5 * 86'400'000LL);
      else t.null();
      t.run();
      if (i % 3 == 0) tt.t(uuid("t", i)).t(uuid("g", r.below(20))).run();
      // Four changes per task, one hour apart starting at creation, for 12,000 in all.
      for (int k = 0; k < 4; ++k) sc.t(uuid("h", changes++)).t(uuid("t", i)).n(created + k * 3'600'000).run();
      // Five checklist items per task, 15,000 in all, each randomly done or not.
      for (int k = 0; k < 5; ++k)
        ck.t(uuid("k", items++)).t(uuid("t", i)).t(words(r, 3)).n(r.below(2)).n(k).n(created).run();
    }
  }
  {
    Insert s(db,
             "INSERT INTO time_sessions (id, task_id, started_at, ended_at, active_ms, away_ms, idle_ms, end_reason,"
             " support_ms) VALUES (?, ?, ?, ?, ?, ?, ?, 'manual', ?)");
    Insert g(db,
             "INSERT INTO time_segments (id, session_id, task_id, kind, started_at, ended_at, category, app_id)"
             " VALUES (?, ?, ?, ?, ?, ?, 'design', ?)");
    Insert w(db,
             "INSERT INTO window_events (id, session_id, exe, title, category, started_at, ended_at, label, app_id)"
             " VALUES (?, ?, ?, ?, 'design', ?, ?, ?, ?)");
    const char* kinds[] = {"active", "support", "away", "idle"};
    int segment = 0, window = 0;
    for (int i = 0; i < kSessions; ++i) {
      // Session starts are span / 30,000 = 3,153,600 ms apart, and each session row lasts
      // 3,600,000 ms.
      const std::int64_t at = start + std::int64_t(double(span) * i / kSessions);
      // (i * 7) % 3000 cycles through the tasks. Because 7 and 3000 share no factor, each task
      // receives exactly 10 sessions.
      const std::string id = uuid("s", i), task = uuid("t", (i * 7) % kTasks);
      // The parts add up to the hour: active 2,400,000 + away 600,000 + idle 300,000 + support
      // 300,000 = 3,600,000 ms.
      s.t(id).t(task).n(at).n(at + 3'600'000).n(2'400'000).n(600'000).n(300'000).n(300'000).run();
      // Ten 360,000 ms segments fill the hour, cycling through active, support, away and idle.
      for (int k = 0; k < kSegmentsPer; ++k)
        g.t(uuid("sg", segment++))
            .t(id)
            .t(task)
            .t(kinds[k % 4])
            .n(at + k * 360'000)
            .n(at + (k + 1) * 360'000)
            .t(kExes[k % 8])
            .run();
      // Windows last 100 s each, so 33 or 34 of them cover 55 or about 57 minutes of the session.
      // The window guard stops the table at one million rows.
      for (int k = 0; k < kWindowsPer + (i % 3 == 0 ? 1 : 0) && window < 1'000'000; ++k)
        w.t(uuid("w", window++))
            .t(id)
            .t(kExes[r.below(8)])
            .t(words(r, 6))
            .n(at + k * 100'000)
            .n(at + (k + 1) * 100'000)
            .t(words(r, 1))
            .t(kExes[r.below(8)])
            .run();
    }
  }
  {
    Insert n(db,
             "INSERT INTO nb_notes (id, title, html, folder_id, pinned, fav, position, created_at, updated_at)"
             " VALUES (?, ?, ?, NULL, 0, 0, ?, ?, ?)");
    for (int i = 0; i < kNotes; ++i) {
      std::string html;
      // Each note's html is twelve paragraphs of 25 words each.
      for (int p = 0; p < 12; ++p) html += "<p>" + words(r, 25) + "</p>";
      // Notes are created 10,000,000 ms apart, so 5000 notes span about 579 days.
      n.t(uuid("n", i)).t(words(r, 4)).t(html).n(i).n(start + i * 10'000'000LL).n(start + i * 10'000'000LL).run();
    }
  }
  exec(db, "COMMIT");
  // Runs in autocommit after the bulk transaction has committed.
  exec(db, "DELETE FROM sync_meta WHERE key = 'applying'");
  exec(db, "INSERT OR REPLACE INTO sync_meta (key, value) VALUES ('bootstrapped', '1')");
  exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close(db);
}

// Steps every row and reads every value, as the service must to answer.
std::int64_t runStatement(sqlite3* db, const QJsonObject& statement) {
  sqlite3_stmt* stmt = nullptr;
  const QByteArray sql = statement.value("sql").toString().toUtf8();
  if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) die(db, sql.constData());
  const QJsonArray params = statement.value("params").toArray();
  // JSON numbers bind as int64 with any fraction dropped, so 2.9 binds as 2. Booleans, arrays,
  // objects and null all bind NULL.
  for (int i = 0; i < params.size(); ++i) {
    const QJsonValue v = params.at(i);
    if (v.isString()) {
      const QByteArray t = v.toString().toUtf8();
      sqlite3_bind_text(stmt, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    } else if (v.isDouble()) {
      sqlite3_bind_int64(stmt, i + 1, std::int64_t(v.toDouble()));
    } else {
      sqlite3_bind_null(stmt, i + 1);
    }
  }
  std::int64_t touched = 0;
  int rc;
  // touched adds integers, truncated floats and text byte counts so that every read has a use.
  // Blob and NULL columns add nothing. Column names are fetched on every row and the result is
  // dropped.
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const int n = sqlite3_column_count(stmt);
    for (int c = 0; c < n; ++c) {
      sqlite3_column_name(stmt, c);
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER: touched += sqlite3_column_int64(stmt, c); break;
        case SQLITE_FLOAT: touched += std::int64_t(sqlite3_column_double(stmt, c)); break;
        case SQLITE_TEXT:
          // Asking for the text before its byte count makes the count the UTF-8 length.
          sqlite3_column_text(stmt, c);
          touched += sqlite3_column_bytes(stmt, c);
          break;
        default: break;
      }
    }
  }
  if (rc != SQLITE_DONE) die(db, sql.constData());
  sqlite3_finalize(stmt);
  return touched;
}

// Cases run in QJsonObject's key order, which is sorted by name, not in the order the file lists
// them. The database is opened read-write without CREATE, so a missing file fails to open.
void floor(const char* path, const char* casesFile, int runs) {
  QFile f(QString::fromLocal8Bit(casesFile));
  if (!f.open(QIODevice::ReadOnly)) die(nullptr, casesFile);
  const QJsonObject cases = QJsonDocument::fromJson(f.readAll()).object();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) die(db, "open");
  exec(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON");
  QJsonObject out;
  // volatile keeps the summed results from being optimized away along with the work that produced
  // them.
  volatile std::int64_t sink = 0;
  for (auto it = cases.begin(); it != cases.end(); ++it) {
    std::vector<double> times;
    for (int run = 0; run < runs + 1; ++run) {  // the first run warms the page cache
      QElapsedTimer timer;
      timer.start();
      for (const QJsonValue& s : it.value().toArray()) sink = sink + runStatement(db, s.toObject());
      // Run 0 is never recorded. runs must be 1 or more; with 0, only the warm-up happens and
      // times stays empty.
      if (run) times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // Takes the upper middle: with 4 sorted times it picks index 2, the third value.
    out.insert(it.key(), times[times.size() / 2]);
  }
  sqlite3_close(db);
  std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
}

// The write queue's floor: the same statements, one after the other, in one transaction.
void batch(const char* path, const char* statementsFile) {
  QFile f(QString::fromLocal8Bit(statementsFile));
  if (!f.open(QIODevice::ReadOnly)) die(nullptr, statementsFile);
  const QJsonArray statements = QJsonDocument::fromJson(f.readAll()).array();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) die(db, "open");
  exec(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON");
  // Lets BEGIN IMMEDIATE wait up to 5 s for another writer instead of failing at once.
  sqlite3_busy_timeout(db, 5000);
  QElapsedTimer timer;
  // The timed span includes BEGIN and COMMIT as well as the statements.
  timer.start();
  exec(db, "BEGIN IMMEDIATE");
  for (const QJsonValue& s : statements) runStatement(db, s.toObject());
  exec(db, "COMMIT");
  std::printf("%.3f\n", double(timer.nsecsElapsed()) / 1e6);
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  // Each mode checks its exact argument count. Anything else falls through to the usage text and
  // exit status 2. atoi turns a non-numeric run count into 0.
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc == 3) {
    generate(argv[2]);
    return 0;
  }
  if (mode == "floor" && argc == 5) {
    floor(argv[2], argv[3], std::atoi(argv[4]));
    return 0;
  }
  if (mode == "batch" && argc == 4) {
    batch(argv[2], argv[3]);
    return 0;
  }
  // Both report modes pass argv on unchanged, and reports_floor::main checks their arguments
  // itself.
  if (mode == "reports" || mode == "reports-figures") return reports_floor::main(argc, argv);
  std::fprintf(stderr,
               "uso: nuvra_bench_db generate <nuvra.db> | floor <nuvra.db> <casos.json> <rodadas>"
               " | batch <nuvra.db> <instrucoes.json> | reports <nuvra.db> <rodadas> [30|90|all]"
               " | reports-figures <nuvra.db> [30|90|all]\n");
  return 2;
}
