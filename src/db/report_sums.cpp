// The reports' sums, read row by row with the C API and added up in hash maps: on years of
// history this is several times quicker than SQL grouping (which sorts every row) and keeps
// hundreds of thousands of rows off the bridge.
#include "db.h"

#include <QJsonArray>
#include <QJsonObject>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace nuvra::db {

using bridge::CommandResult;

namespace {

// Hour and day in milliseconds, the unit of every time in this file.
constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 86'400'000;

// A stretch [from, to) of UTC time with one offset from UTC to the local clock, all in ms.
struct Span {
  std::int64_t from;
  std::int64_t to;
  std::int64_t offset;
};

using Grid = std::array<double, 7 * 24>;

// Owns one prepared statement and finalizes it on every return path, so the early returns of
// reportSums leave none open.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK; }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return ok_; }
  void bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void bind(int i, const QByteArray& v) { sqlite3_bind_text(stmt_, i, v.constData(), int(v.size()), SQLITE_TRANSIENT); }
  // True while there is a row; a failure ends the rows and shows in `failed()`.
  bool next() {
    const int rc = sqlite3_step(stmt_);
    // SQLITE_DONE ends the rows without a failure; any other code ends them and sets failed_.
    failed_ = rc != SQLITE_ROW && rc != SQLITE_DONE;
    return rc == SQLITE_ROW;
  }
  bool failed() const { return failed_; }
  bool isNull(int c) const { return sqlite3_column_type(stmt_, c) == SQLITE_NULL; }
  std::int64_t integer(int c) const { return sqlite3_column_int64(stmt_, c); }
  std::string_view text(int c) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
    // The view points into SQLite's own buffer and is valid only until the next step; a NULL
    // column reads as empty.
    return p ? std::string_view(p, std::size_t(sqlite3_column_bytes(stmt_, c))) : std::string_view();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool ok_ = false;
  bool failed_ = false;
};

// Adds [a, b) of UTC time to a grid: cut at the spans' edges, shifted by each span's offset,
// then split at whole hours of that shifted (local) clock.
void addToGrid(Grid& grid, const std::vector<Span>& spans, std::int64_t a, std::int64_t b) {
  // Spans are sorted by from (reportSums sorts them), so this finds the first span still running
  // at a: the first one whose to is past a.
  auto it = std::upper_bound(spans.begin(), spans.end(), a, [](std::int64_t t, const Span& s) { return t < s.to; });
  for (; it != spans.end() && it->from < b; ++it) {
    // From here on, t and end are local clock times; time outside every span adds nothing.
    std::int64_t t = std::max(a, it->from) + it->offset;
    const std::int64_t end = std::min(b, it->to) + it->offset;
    while (t < end) {
      const std::int64_t hour = t / kHourMs;
      const std::int64_t next = std::min(end, (hour + 1) * kHourMs);
      // Day 0 is index 3, so Monday is 0. With an offset of −10,800,000, [90,000,000, 97,200,000)
      // UTC becomes local 79,200,000 to 86,400,000. That is 22:00 of day 0, so one hour goes to
      // index 3 × 24 + 22 = 94 and one to 95.
      const std::int64_t weekday = (t / kDayMs + 3) % 7;  // 1 January 1970 was a Thursday
      grid[std::size_t(weekday * 24 + hour % 24)] += double(next - t);
      t = next;
    }
  }
}

QJsonArray gridJson(const Grid& grid) {
  QJsonArray out;
  for (double v : grid) out.append(v);
  return out;
}

// One window-flow row of the answer. The no and has flags record NULLs, which the string fields
// cannot show. sessions holds the numbers given in sessionOf, so each session is counted once.
struct FlowGroup {
  std::string label;
  std::string category;
  bool noCategory = false;
  std::string exe;
  std::string appId;
  bool noAppId = true;
  std::string mainExe;
  bool hasMain = false;
  std::int64_t ms = 0;
  std::int64_t firstAt = 0;
  std::unordered_set<std::uint32_t> sessions;
};

QJsonValue textOrNull(bool isNull, const std::string& v) {
  return isNull ? QJsonValue() : QJsonValue(QString::fromStdString(v));
}

}  // namespace

CommandResult reportSums(sqlite3* db, const QJsonObject& args) {
  // Sent as a JSON number; any fraction is dropped.
  const auto start = std::int64_t(args.value("start").toDouble());
  // Only a string filters. Null, absent or any other type selects every task.
  const bool oneClient = args.value("clientId").isString();
  const QByteArray clientId = args.value("clientId").toString().toUtf8();
  std::vector<Span> spans;
  for (const QJsonValue& v : args.value("spans").toArray()) {
    const QJsonArray s = v.toArray();
    if (s.size() != 3)
      return CommandResult::fail(QStringLiteral("Os trechos de fuso devem ter início, fim e diferença."));
    spans.push_back({std::int64_t(s[0].toDouble()), std::int64_t(s[1].toDouble()), std::int64_t(s[2].toDouble())});
  }
  // addToGrid's search needs the spans ordered by their start.
  std::sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.from < y.from; });
  const auto failure = [db] { return CommandResult::fail(QString::fromUtf8(sqlite3_errmsg(db))); };

  // The task set, with each task's own program.
  std::unordered_map<std::string, std::string> taskProgram;
  {
    // The map's keys are the task set that the later queries filter by; a NULL program reads as an
    // empty string.
    Statement q(db, oneClient ? "SELECT id, COALESCE(program_exe, '') FROM tasks WHERE client_id = ?1"
                              : "SELECT id, COALESCE(program_exe, '') FROM tasks");
    if (!q.ok()) return failure();
    if (oneClient) q.bind(1, clientId);
    while (q.next()) taskProgram.emplace(q.text(0), q.text(1));
    if (q.failed()) return failure();
  }

  std::array<double, 4> kinds{};
  Grid work{};
  Grid away{};
  {
    Statement q(db, "SELECT task_id, kind, started_at, ended_at FROM time_segments WHERE ended_at >= ?1");
    if (!q.ok()) return failure();
    q.bind(1, start);
    std::string task;
    while (q.next()) {
      task.assign(q.text(0));
      // Segments of tasks outside the set add nothing.
      if (!taskProgram.count(task)) continue;
      const std::string_view kind = q.text(1);
      // Clipped at start: a segment from 1,000 to 5,000 with start 3,000 counts 2,000 ms.
      const std::int64_t a = std::max(q.integer(2), start), b = q.integer(3);
      if (b <= a) continue;
      // Active and support time both fill the work grid; idle time counts only in kinds.
      if (kind == "active") {
        kinds[0] += double(b - a);
        addToGrid(work, spans, a, b);
      } else if (kind == "support") {
        kinds[1] += double(b - a);
        addToGrid(work, spans, a, b);
      } else if (kind == "away") {
        kinds[2] += double(b - a);
        addToGrid(away, spans, a, b);
      } else if (kind == "idle") {
        kinds[3] += double(b - a);
      }
    }
    if (q.failed()) return failure();
  }

  // Sessions of the task set, numbered for the distinct counts, with their task's program.
  std::unordered_map<std::string, std::pair<std::uint32_t, const std::string*>> sessionOf;
  {
    // Every session is read, and the task filter is applied here in code against taskProgram.
    Statement q(db, "SELECT id, task_id FROM time_sessions");
    if (!q.ok()) return failure();
    std::string task;
    while (q.next()) {
      task.assign(q.text(1));
      auto it = taskProgram.find(task);
      if (it == taskProgram.end()) continue;
      // Numbers follow insertion order (0, 1, 2…) and make a cheap key for the distinct-session
      // sets. The pointer into taskProgram stays valid because that map is no longer changed.
      sessionOf.emplace(q.text(0), std::make_pair(std::uint32_t(sessionOf.size()), &it->second));
    }
    if (q.failed()) return failure();
  }

  std::unordered_map<std::string, FlowGroup> flow;
  {
    Statement q(db,
                "SELECT session_id, label, category, exe, app_id, started_at, COALESCE(ended_at, started_at) "
                "FROM window_events WHERE COALESCE(ended_at, started_at) >= ?1 AND label IS NOT NULL AND label <> ''");
    if (!q.ok()) return failure();
    q.bind(1, start);
    std::string key, session;
    while (q.next()) {
      session.assign(q.text(0));
      auto s = sessionOf.find(session);
      if (s == sessionOf.end()) continue;
      const std::int64_t from = q.integer(5);
      // Clipped at start and never negative; an event without an end uses its start as its end and
      // counts 0 ms.
      const std::int64_t ms = std::max<std::int64_t>(0, q.integer(6) - std::max(from, start));
      const bool noCategory = q.isNull(2);
      // A stored category decides alone; without one, the executable and the task's program do.
      key.assign(q.text(1));
      key += '\x1f';
      if (noCategory) {
        // The 0x1e byte keeps a row without a category apart from a stored category of similar
        // text. With category dev, label Editor keys as Editor, 0x1f, dev. Without a category,
        // with exe code.exe and an empty program, it keys as Editor, 0x1f, 0x1e, code.exe, 0x1f.
        key += '\x1e';
        key += q.text(3);
        key += '\x1f';
        key += *s->second.second;
      } else {
        key += q.text(2);
      }
      auto [it, fresh] = flow.try_emplace(key);
      FlowGroup& g = it->second;
      // Label, category and main program are part of the key, so they are set once. The executable
      // and app id come from the group's earliest row.
      if (fresh || from < g.firstAt) {
        if (fresh) {
          g.label.assign(q.text(1));
          g.noCategory = noCategory;
          g.category.assign(q.text(2));
          g.hasMain = noCategory && !s->second.second->empty();
          if (g.hasMain) g.mainExe = *s->second.second;
        }
        g.firstAt = from;
        g.exe.assign(q.text(3));
        g.noAppId = q.isNull(4);
        g.appId.assign(q.text(4));
      }
      g.ms += ms;
      // A set, so several events of one session count it once.
      g.sessions.insert(s->second.first);
    }
    if (q.failed()) return failure();
  }

  QJsonArray groups;
  // Group order follows the hash map and is unspecified.
  for (const auto& [key, g] : flow)
    groups.append(QJsonObject{{"label", QString::fromStdString(g.label)},
                              {"category", textOrNull(g.noCategory, g.category)},
                              {"exe", QString::fromStdString(g.exe)},
                              {"appId", textOrNull(g.noAppId, g.appId)},
                              {"mainExe", textOrNull(!g.hasMain, g.mainExe)},
                              {"ms", double(g.ms)},
                              {"sessions", double(g.sessions.size())},
                              {"firstAt", double(g.firstAt)}});
  // Times go out as doubles, the only number type JSON values hold here.
  return CommandResult::ok(QJsonObject{
      {"kinds", QJsonObject{{"active", kinds[0]}, {"support", kinds[1]}, {"away", kinds[2]}, {"idle", kinds[3]}}},
      {"work", gridJson(work)},
      {"away", gridJson(away)},
      {"flow", groups}});
}

}  // namespace nuvra::db
