// The floor of the reports page: every figure the page shows for a period (all clients),
// read with plain selects and summed in plain loops. Nothing is aggregated by SQL, so what
// the app's way costs beyond this is its own: the bridge, the row objects, the recursive
// split of the heat maps, the page's sums.
#include "reports_floor.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace reports_floor {
namespace {

using i64 = std::int64_t;
// Recomputes the reports page's figures for one period from raw rows. read loads statuses, types,
// clients, tasks, status changes, sessions and two settings into a Db, turning text ids into dense
// indexes through Names so that later passes index plain vectors. compute then builds per-task
// times and status facts, SLA rows by type and by client, type × program rows, manual totals and
// week bars. It also streams time_segments and window_events into kind totals, two 7×24 heat grids
// and category groups. main either prints these figures as JSON or times compute over fresh Db
// objects and prints the median.
constexpr i64 kHour = 3'600'000;
constexpr i64 kDay = 86'400'000;

[[noreturn]] void die(sqlite3* db, const char* what) {
  std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "?");
  std::exit(1);
}

// Heterogeneous lookup with a string_view needs both this is_transparent hash and the transparent
// std::equal_to<> in Map. If either is missing, find would need a std::string.
struct Hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
// Looked up by the text SQLite hands out, without copying it into a string first.
template <class V>
using Map = std::unordered_map<std::string, V, Hash, std::equal_to<>>;

// A select stepped row by row.
struct Rows {
  // Owns one prepared statement. next returns false at the end of the rows and dies on any step
  // error. The column accessors read only the current row.
  sqlite3* db;
  sqlite3_stmt* stmt = nullptr;
  Rows(sqlite3* d, const char* sql) : db(d) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) die(db, sql);
  }
  ~Rows() { sqlite3_finalize(stmt); }
  bool next() {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) die(db, sqlite3_sql(stmt));
    return false;
  }
  bool null(int c) const { return sqlite3_column_type(stmt, c) == SQLITE_NULL; }
  i64 n(int c) const { return sqlite3_column_int64(stmt, c); }
  std::optional<i64> maybe(int c) const { return null(c) ? std::nullopt : std::optional<i64>(n(c)); }
  // The view points into SQLite's own buffer and is valid only until the next step or finalize.
  // Anything kept past the row must be copied into a std::string. A NULL column gives an empty
  // view.
  std::string_view t(int c) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
    return p ? std::string_view(p, std::size_t(sqlite3_column_bytes(stmt, c))) : std::string_view();
  }
};

// Ids as small numbers: the first time a text is seen it gets the next one.
struct Names {
  Map<int> index;
  std::vector<std::string> names;
  // of("x"), then of("y"), then of("x") return 0, 1, 0. The map key is its own string copied from
  // names.back(), so it does not depend on the vector's storage.
  int of(std::string_view s) {
    if (auto it = index.find(s); it != index.end()) return it->second;
    names.emplace_back(s);
    index.emplace(names.back(), int(names.size() - 1));
    return int(names.size() - 1);
  }
  // Unlike of, this never adds an entry: an unseen text gives -1.
  int find(std::string_view s) const {
    const auto it = index.find(s);
    return it == index.end() ? -1 : it->second;
  }
};

// --- what is read -----------------------------------------------------------------------

struct Task {
  int type = -1;    // in Db::typeKeys, -1 without a type
  int client = -1;  // in Db::clientKeys, -1 without a client
  bool done = false;
  i64 created = 0;
  // Each is empty when its column is NULL. estimate is in minutes; slaRows compares it as × 60,000
  // ms.
  std::optional<i64> completed, estimate;
  // piece is the raw piece_program text, trimmed later. exe is program_exe, used to recognise the
  // main program in window events.
  std::string piece, exe;
};

// toClient means the change entered a status of kind 'client'. read sorts each task's list by
// time.
struct Change {
  i64 at;
  bool toClient, rework;
};

struct Session {
  int task;  // -1 when the task is gone
  i64 started;
  std::optional<i64> ended;
  i64 active, support;
  // manual means source is 'manual'. clock is true when has_clock is NULL or nonzero, so a missing
  // value counts as clocked.
  bool manual, clock;
};

struct Category {
  std::string id, name, color;
};

// Task indexes come from taskIds and session indexes from sessionIds; read pushes each row right
// after registering its id. A task can point at a type or client id that task_types or clients
// lacks, because typeKeys and clientKeys number ids as tasks mention them.
struct Db {
  Names taskIds, sessionIds, typeKeys, clientKeys;
  std::vector<Task> tasks;
  std::vector<std::vector<Change>> changes;  // per task
  std::vector<Session> sessions;
  Map<std::pair<std::string, int>> types;            // id → name, position
  Map<std::pair<std::string, std::string>> clients;  // id → name, colour
  // Stays true unless the setting is exactly JSON false.
  bool slaManual = true;
  std::vector<Category> categories;
};

// A setting's JSON text as a value; an array wrapper lets the reader take scalars too.
QJsonValue settingValue(std::string_view text) {
  // The brackets make a bare scalar such as false parse as a document. Text that does not parse
  // leaves the array empty, and at(0) then gives an Undefined value.
  const QByteArray json = "[" + QByteArray(text.data(), qsizetype(text.size())) + "]";
  return QJsonDocument::fromJson(json).array().at(0);
}

void read(sqlite3* sqlite, Db& db) {
  Map<bool> doneStatus;
  // A task whose status is missing from statuses counts as not done.
  for (Rows r(sqlite, "SELECT id, kind FROM statuses"); r.next();) doneStatus.emplace(r.t(0), r.t(1) == "done");
  for (Rows r(sqlite, "SELECT id, name, position FROM task_types"); r.next();)
    db.types.emplace(r.t(0), std::pair(std::string(r.t(1)), int(r.n(2))));
  for (Rows r(sqlite, "SELECT id, name, color FROM clients"); r.next();)
    db.clients.emplace(r.t(0), std::pair(std::string(r.t(1)), std::string(r.t(2))));

  for (Rows r(sqlite,
              "SELECT id, type_id, client_id, status_id, estimate_min, created_at, completed_at, piece_program,"
              " program_exe FROM tasks");
       r.next();) {
    db.taskIds.of(r.t(0));
    Task t;
    if (!r.null(1)) t.type = db.typeKeys.of(r.t(1));
    if (!r.null(2)) t.client = db.clientKeys.of(r.t(2));
    const auto status = doneStatus.find(r.t(3));
    t.done = status != doneStatus.end() && status->second;
    t.estimate = r.maybe(4);
    t.created = r.n(5);
    t.completed = r.maybe(6);
    t.piece = r.t(7);
    t.exe = r.t(8);
    db.tasks.push_back(std::move(t));
  }

  // Gives every task a change list, so later loops can index by task without checks. Changes
  // naming an unknown task are dropped.
  db.changes.assign(db.tasks.size(), {});
  for (Rows r(sqlite, "SELECT task_id, to_kind, is_rework, changed_at FROM status_changes"); r.next();)
    if (const int task = db.taskIds.find(r.t(0)); task >= 0)
      db.changes[std::size_t(task)].push_back({r.n(3), r.t(1) == "client", r.n(2) != 0});
  // Stable: changes of the same instant keep the order they were written in.
  for (auto& list : db.changes)
    std::stable_sort(list.begin(), list.end(), [](const Change& a, const Change& b) { return a.at < b.at; });

  for (Rows r(sqlite,
              "SELECT id, task_id, started_at, ended_at, active_ms, support_ms, source, has_clock FROM time_sessions");
       r.next();) {
    db.sessionIds.of(r.t(0));
    // Sessions whose task is missing get task -1, which every later pass skips.
    db.sessions.push_back(
        {db.taskIds.find(r.t(1)), r.n(2), r.maybe(3), r.n(4), r.n(5), r.t(6) == "manual", r.null(7) || r.n(7) != 0});
  }

  for (Rows r(sqlite, "SELECT key, value FROM settings WHERE key IN ('sla.manual', 'focus.categories')"); r.next();) {
    const QJsonValue v = settingValue(r.t(1));
    // A missing, null or non-boolean value keeps SLA counting of manual sessions on.
    if (r.t(0) == "sla.manual") db.slaManual = !(v.isBool() && !v.toBool());
    else if (v.isArray()) {
      db.categories.clear();
      for (const QJsonValue c : v.toArray()) {
        const QJsonObject o = c.toObject();
        db.categories.push_back({o.value("id").toString().toStdString(), o.value("name").toString().toStdString(),
                                 o.value("color").toString().toStdString()});
      }
    }
  }
}

// --- figures ----------------------------------------------------------------------------

struct Stats {
  double median, p80, avg;
  int n;
};

// Drops values ≤ 0 first, so untimed tasks do not count, and returns nothing if none remain.
// Percentiles interpolate between sorted neighbours: for {10, 20, 30, 40}, the median position is
// 1.5, giving 25, and the p80 position is 2.4, giving 34.
std::optional<Stats> stats(std::vector<i64> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](i64 v) { return v <= 0; }), values.end());
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  const auto at = [&](double p) {
    const double pos = double(values.size() - 1) * p;
    const auto lo = std::size_t(pos), hi = std::min(lo + 1, values.size() - 1);
    return double(values[lo]) + double(values[hi] - values[lo]) * (pos - double(lo));
  };
  double sum = 0;
  for (const i64 v : values) sum += double(v);
  return Stats{at(0.5), at(0.8), sum / double(values.size()), int(values.size())};
}

template <class T>
double mean(const std::vector<T>& xs) {
  double sum = 0;
  for (const T x : xs) sum += double(x);
  return xs.empty() ? 0 : sum / double(xs.size());
}

struct TaskTime {
  // active and total add up every finished session. The sla fields leave out manual sessions when
  // sla.manual is false.
  i64 active = 0, total = 0, slaActive = 0, slaTotal = 0;
};

// reworks counts changes flagged as rework. clientMs is the time spent in client-kind statuses.
struct Facts {
  int reworks = 0;
  i64 clientMs = 0;
};

struct SlaRow {
  int key = -1;  // -1: no type / no client
  // done is the number of completed tasks in the row. timed counts those with SLA time above zero.
  // withEstimate counts those with an estimate and some total time, and overEstimate counts those
  // whose total exceeds the estimate.
  int done = 0, timed = 0, withEstimate = 0, overEstimate = 0;
  std::optional<Stats> total, program;
  double avgClientMs = 0, avgReworks = 0, avgLeadMs = 0;
};

struct TypeProgramRow {
  int type;
  std::string program;
  int count;
  std::optional<Stats> total;
};

using Grid = std::array<std::array<i64, 24>, 7>;

// exe is taken from the earliest event seen. lastSession only skips a session repeated on
// consecutive rows; compute's sort and unique remove the other repeats.
struct Item {
  std::string label, exe;
  i64 ms = 0, firstAt = 0;
  std::vector<int> sessions;  // distinct once sorted
  int lastSession = -1;
};

struct Group {
  std::string id, name, color;
  i64 ms = 0;
  std::vector<Item> items;
  Map<int> byRaw, byKey;  // the stored label, its name key → item
};

// start 0 means the whole history. weekStarts holds one more boundary than weekMs has weeks.
// avgClientMs is -1 when no completed task spent any time with the client.
struct Figures {
  i64 start = 0, at = 0;
  int completed = 0;
  i64 kind[4] = {};  // active, support, away, idle (segments)
  i64 manualActive = 0, manualSupport = 0;
  Grid work{}, away{};
  std::vector<i64> weekStarts, weekMs;
  std::vector<SlaRow> byType, byClient;
  std::vector<TypeProgramRow> typeProgram;
  std::vector<Group> groups;
  double avgReworks = 0, avgClientMs = -1;
};

// The local hour an instant falls in, kept while the next instants fall in it too: segments
// come in time order, so most of them need no call into the zone rules at all. The next hour
// starts an hour after this one's start: a clock that moves forward skips the missing
// hour, and one set back starts its repeated hour there as well.
struct LocalHour {
  // from starts above to, so the first call always consults the zone rules.
  i64 from = 1, to = 0;  // [from, to): the hour's first instant and the next one's
  int weekday = 0, hour = 0;
  void at(i64 t) {
    if (t >= from && t < to) return;
    // Floors to whole seconds for negative instants too: -1 ms gives -1 s, not 0.
    const std::time_t secs = std::time_t(t >= 0 ? t / 1000 : (t - 999) / 1000);
    std::tm lt{};
    localtime_r(&secs, &lt);
    // tm_wday counts from Sunday; adding 6 mod 7 makes Monday 0 and Sunday 6.
    weekday = (lt.tm_wday + 6) % 7;
    hour = lt.tm_hour;
    // Steps back over the minutes, seconds and milliseconds past the hour. At 14:25:30.250 local
    // time, from lies 1,530,250 ms earlier.
    from = t - (i64(lt.tm_min) * 60 + lt.tm_sec) * 1000 - (t - i64(secs) * 1000);
    to = from + kHour;
  }
};

// [a, b) onto the grid, cut at the local clock's whole hours.
void addToGrid(Grid& grid, i64 a, i64 b, LocalHour& local) {
  // Splits an interval at local hour boundaries. 10:50 to 12:10 adds 10 minutes to hour 10, 60 to
  // hour 11 and 10 to hour 12, each on its own weekday's row. An empty or reversed interval adds
  // nothing.
  for (i64 t = a; t < b;) {
    local.at(t);
    const i64 end = std::min(b, local.to);
    grid[std::size_t(local.weekday)][std::size_t(local.hour)] += end - t;
    t = end;
  }
}

// mktime normalizes an out-of-range tm_mday, so a negative plusDays reaches back into earlier
// months. tm_isdst -1 lets it pick the daylight setting for that date. The result is in
// milliseconds.
i64 localMidnight(const std::tm& day, int plusDays) {
  std::tm d{};
  d.tm_year = day.tm_year;
  d.tm_mon = day.tm_mon;
  d.tm_mday = day.tm_mday + plusDays;
  d.tm_isdst = -1;
  return i64(std::mktime(&d)) * 1000;
}

// Accents dropped, lower case, only a–z and 0–9 kept; a name with none of those keeps its
// trimmed lower-case text, as the app's name keys do.
std::string nameKey(std::string_view s) {
  // Latin-1 letters (U+00C0–U+00FF) without their accents; '.' where none is left (Æ, Ø, ß…).
  static constexpr std::string_view kBase = "aaaaaa.ceeeeiiii.nooooo..uuuuy..aaaaaa.ceeeeiiii.nooooo..uuuuy.y";
  static_assert(kBase.size() == 64);
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') out += char(c - 'A' + 'a');
      else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += char(c);
    } else if (c == 0xC3 && i + 1 < s.size()) {
      const auto d = static_cast<unsigned char>(s[++i]);
      if (d >= 0x80 && d <= 0xBF && kBase[d - 0x80] != '.') out += kBase[d - 0x80];
    }
  }
  // "  Logo!  " gives "logo". "!!!" keeps no character, so it returns "!!!" as trimmed lower-case
  // text. Only ASCII letters are lowered.
  if (!out.empty()) return out;
  const auto first = s.find_first_not_of(" \t\n\r"), last = s.find_last_not_of(" \t\n\r");
  std::string trimmed(first == std::string_view::npos ? std::string_view() : s.substr(first, last - first + 1));
  for (char& ch : trimmed)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return trimmed;
}

// Used when the settings give no categories or an empty list.
const std::vector<Category>& builtinCategories() {
  static const std::vector<Category> list = {
      {"design", "Design", "#a374e0"},    {"docs", "Documentos", "#3b9eff"},   {"ai", "IA", "#12a594"},
      {"refs", "Referências", "#d6409f"}, {"comms", "Comunicação", "#f5b83d"}, {"distraction", "Distração", "#e5484d"},
  };
  return list;
}

// Buckets completed tasks by the Task member that keyOf points at, type or client. keys is the
// number of distinct ids, and the bucket at index keys holds tasks without one. Rows are sorted by
// done count, highest first; the stable sort keeps ties in id order with the keyless row last.
std::vector<SlaRow> slaRows(const Db& db, const std::vector<int>& completed, const std::vector<TaskTime>& times,
                            const std::vector<Facts>& facts, int keys, int Task::*keyOf) {
  std::vector<std::vector<int>> groups(std::size_t(keys) + 1);  // the last one: no key
  for (const int t : completed) {
    const int key = db.tasks[std::size_t(t)].*keyOf;
    groups[key < 0 ? std::size_t(keys) : std::size_t(key)].push_back(t);
  }
  std::vector<SlaRow> rows;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto& list = groups[g];
    if (list.empty()) continue;
    SlaRow row;
    row.key = g == std::size_t(keys) ? -1 : int(g);
    std::vector<i64> totals, program, clientMs, reworks, lead;
    for (const int t : list) {
      const Task& task = db.tasks[std::size_t(t)];
      const TaskTime& time = times[std::size_t(t)];
      totals.push_back(time.slaTotal);
      program.push_back(time.slaActive);
      clientMs.push_back(facts[std::size_t(t)].clientMs);
      reworks.push_back(facts[std::size_t(t)].reworks);
      // completed holds only tasks whose completed_at is set, so the optional always has a value
      // here.
      lead.push_back(*task.completed - task.created);
      if (time.slaTotal > 0) row.timed++;
      // The estimate is checked against total, which includes manual time whatever sla.manual
      // says. A 90-minute estimate becomes 5,400,000 ms.
      if (task.estimate && time.total > 0) {
        row.withEstimate++;
        if (time.total > *task.estimate * 60'000) row.overEstimate++;
      }
    }
    row.done = int(list.size());
    row.total = stats(std::move(totals));
    row.program = stats(std::move(program));
    row.avgClientMs = mean(clientMs);
    row.avgReworks = mean(reworks);
    row.avgLeadMs = mean(lead);
    rows.push_back(std::move(row));
  }
  std::stable_sort(rows.begin(), rows.end(), [](const SlaRow& a, const SlaRow& b) { return a.done > b.done; });
  return rows;
}

// Everything from the file, every time: the page's own store is already loaded, so this
// floor does more reading than the app has to.
Figures compute(sqlite3* sqlite, Db& db, i64 days, int weeks, i64 at) {
  read(sqlite, db);
  Figures f;
  f.at = at;
  // With days 0 (all), start is the epoch, so every row falls in the period.
  f.start = days > 0 ? at - days * kDay : 0;
  const i64 start = f.start;

  // Time per task from its finished sessions; the status history's reworks and client time.
  std::vector<TaskTime> times(db.tasks.size());
  for (const Session& s : db.sessions) {
    // Open sessions and sessions whose task is gone add nothing.
    if (!s.ended || s.task < 0) continue;
    TaskTime& t = times[std::size_t(s.task)];
    const i64 work = s.active + s.support;
    t.active += s.active;
    t.total += work;
    if (s.manual && !db.slaManual) continue;
    t.slaActive += s.active;
    t.slaTotal += work;
  }
  std::vector<Facts> facts(db.tasks.size());
  for (std::size_t t = 0; t < db.tasks.size(); ++t) {
    std::optional<i64> openSince;
    // Client time runs from entering a client-kind status to the next change, or up to at if the
    // task is still there. With client at 100, another change at 400, client again at 900 and at =
    // 1000, clientMs is 300 + 100 = 400.
    for (const Change& c : db.changes[t]) {
      if (c.rework) facts[t].reworks++;
      if (openSince) facts[t].clientMs += c.at - *openSince;
      openSince = c.toClient ? std::optional(c.at) : std::nullopt;
    }
    if (openSince) facts[t].clientMs += at - *openSince;
  }

  std::vector<int> completed;
  for (std::size_t t = 0; t < db.tasks.size(); ++t)
    if (db.tasks[t].done && db.tasks[t].completed && *db.tasks[t].completed >= start) completed.push_back(int(t));
  f.completed = int(completed.size());
  f.byType = slaRows(db, completed, times, facts, int(db.typeKeys.names.size()), &Task::type);
  f.byClient = slaRows(db, completed, times, facts, int(db.clientKeys.names.size()), &Task::client);

  // Type × program: the piece's program, trimmed, or "Sem programa".
  {
    // Keys join the type index and the trimmed program with a unit separator, so one program under
    // two types stays in two rows.
    Map<std::size_t> index;
    std::vector<std::vector<i64>> totals;
    for (const int t : completed) {
      const Task& task = db.tasks[std::size_t(t)];
      const auto first = task.piece.find_first_not_of(" \t\n\r");
      std::string program = first == std::string::npos
                                ? std::string("Sem programa")
                                : task.piece.substr(first, task.piece.find_last_not_of(" \t\n\r") - first + 1);
      std::string key = std::to_string(task.type) + '\x1f' + program;
      auto [it, fresh] = index.try_emplace(std::move(key), f.typeProgram.size());
      if (fresh) {
        f.typeProgram.push_back({task.type, std::move(program), 0, std::nullopt});
        totals.emplace_back();
      }
      f.typeProgram[it->second].count++;
      totals[it->second].push_back(times[std::size_t(t)].slaTotal);
    }
    for (std::size_t i = 0; i < totals.size(); ++i)
      if (totals[i].size() >= 3) f.typeProgram[i].total = stats(std::move(totals[i]));
    const auto position = [&](int type) {
      if (type < 0) return 999;
      const auto it = db.types.find(db.typeKeys.names[std::size_t(type)]);
      return it == db.types.end() ? 999 : it->second.second;
    };
    // Rows are ordered by type position, with types that have none last at 999. Within a type,
    // named programs come before "Sem programa", and then rows with more tasks come first.
    std::stable_sort(f.typeProgram.begin(), f.typeProgram.end(), [&](const auto& a, const auto& b) {
      const int pa = position(a.type), pb = position(b.type);
      if (pa != pb) return pa < pb;
      const bool na = a.program == "Sem programa", nb = b.program == "Sem programa";
      if (na != nb) return nb;
      return a.count > b.count;
    });
  }

  // Sessions: manual time in the period (clocked entries on the heat map), every one in the weeks.
  LocalHour local;
  {
    // today is the local date of at, and back is the number of days since Monday. For weeks 5, the
    // loop pushes Monday midnights from four weeks back through next Monday: six boundaries for
    // five weeks.
    const std::time_t secs = std::time_t(at / 1000);
    std::tm today{};
    localtime_r(&secs, &today);
    const int back = (today.tm_wday + 6) % 7;
    for (int i = weeks - 1; i >= -1; --i) f.weekStarts.push_back(localMidnight(today, -back - 7 * i));
    f.weekMs.assign(std::size_t(weeks), 0);
  }
  for (const Session& s : db.sessions) {
    if (!s.ended || s.task < 0) continue;
    if (s.manual && s.started >= start) {
      f.manualActive += s.active;
      f.manualSupport += s.support;
      // Clocked manual sessions go on the work grid. Open or zero-length ones add nothing to it.
      if (s.clock && *s.ended > s.started) addToGrid(f.work, std::max(s.started, start), *s.ended, local);
    }
    // Sessions outside the weeks are skipped. Otherwise the search walks back from the current
    // week to the one holding the session's start.
    if (s.started < f.weekStarts.front() || s.started >= f.weekStarts.back()) continue;
    std::size_t w = f.weekStarts.size() - 2;
    while (f.weekStarts[w] > s.started) --w;
    f.weekMs[w] += s.active + s.support;
  }

  // Segments: totals by kind clipped at the start; working and away time on the hours.
  std::string lastTaskId;
  bool taskKnown = false;
  // Segments are streamed rather than loaded into Db, and open segments are skipped.
  for (Rows r(sqlite, "SELECT task_id, kind, started_at, ended_at FROM time_segments"); r.next();) {
    if (r.null(3)) continue;
    const i64 started = r.n(2), ended = r.n(3);
    // Segments ending before start are dropped, and ones straddling it count only from start.
    if (ended < start) continue;
    // A session's segments are written together, so most rows name the previous row's task.
    if (const std::string_view id = r.t(0); id != lastTaskId) {
      // Copied into a std::string because the view dies at the next step.
      lastTaskId = id;
      taskKnown = db.taskIds.find(id) >= 0;
    }
    if (!taskKnown) continue;
    const std::string_view kind = r.t(1);
    // Kinds other than these four are skipped.
    const int k = kind == "active" ? 0 : kind == "support" ? 1 : kind == "away" ? 2 : kind == "idle" ? 3 : -1;
    if (k < 0) continue;
    const i64 from = std::max(started, start);
    f.kind[k] += ended - from;
    // Active and support time go on the work grid and away time on the away grid. Idle time is
    // totalled but not mapped.
    if (k < 3 && ended > start) addToGrid(k == 2 ? f.away : f.work, from, ended, local);
  }

  // Where the time went: window-flow time by category and by label.
  {
    const auto& known = db.categories.empty() ? builtinCategories() : db.categories;
    std::vector<Group> groups;
    // 'main' gets its own group. An id missing from the known categories lands in the shared
    // others group. The returned reference points into groups and is used only before the next
    // call, which may reallocate the vector.
    const auto groupOf = [&](std::string_view category) -> Group& {
      std::string_view id = category, name, color;
      if (category == "main") {
        name = "Programa principal";
        color = "#4cb877";
      } else {
        const auto it = std::find_if(known.begin(), known.end(), [&](const Category& c) { return c.id == category; });
        if (it != known.end()) name = it->name, color = it->color;
        else id = "others", name = "Outros", color = "#8b8d98";
      }
      for (Group& g : groups)
        if (g.id == id) return g;
      groups.push_back({std::string(id), std::string(name), std::string(color), 0, {}, {}, {}});
      return groups.back();
    };
    std::string lastSessionId;
    int session = -1;
    for (Rows r(sqlite, "SELECT session_id, label, exe, category, started_at, ended_at FROM window_events");
         r.next();) {
      const std::string_view label = r.t(1);
      if (label.empty()) continue;
      // An event with a NULL end has zero length, and the ms <= 0 test skips it.
      const i64 started = r.n(4), end = r.null(5) ? started : r.n(5);
      if (end < start) continue;
      const i64 ms = end - std::max(started, start);
      if (ms <= 0) continue;
      // A session's events are written together: most rows belong to the previous row's session.
      if (const std::string_view id = r.t(0); id != lastSessionId) {
        lastSessionId = id;
        session = db.sessionIds.find(id);
      }
      // Events of unknown sessions, or of sessions whose task is gone, are skipped.
      if (session < 0) continue;
      const int task = db.sessions[std::size_t(session)].task;
      if (task < 0) continue;
      const std::string_view exe = r.null(2) ? std::string_view("?") : r.t(2);
      std::string_view category = r.t(3);
      // A NULL category becomes 'main' when the exe matches the task's program_exe, ignoring ASCII
      // case. Otherwise it becomes an empty id, looked up like any other.
      if (r.null(3)) {
        const std::string& main = db.tasks[std::size_t(task)].exe;
        const bool same =
            !main.empty() && main.size() == exe.size() &&
            std::equal(main.begin(), main.end(), exe.begin(), [](char a, char b) {
              return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            });
        category = same ? "main" : "";
      }
      Group& g = groupOf(category);
      g.ms += ms;
      int item;
      // Labels match by exact text first, then by nameKey, so "Logo" and "logo " share one item
      // whose label is the first spelling seen. byRaw remembers each spelling so the next match
      // skips nameKey.
      if (auto it = g.byRaw.find(label); it != g.byRaw.end()) item = it->second;
      else {
        auto [k, fresh] = g.byKey.try_emplace(nameKey(label), int(g.items.size()));
        if (fresh) g.items.push_back({std::string(label), std::string(exe), 0, started, {}, -1});
        item = k->second;
        g.byRaw.emplace(std::string(label), item);
      }
      Item& it = g.items[std::size_t(item)];
      it.ms += ms;
      // The earliest event's exe names the item.
      if (started < it.firstAt) {
        it.firstAt = started;
        it.exe = exe;
      }
      if (it.lastSession != session) {
        it.sessions.push_back(session);
        it.lastSession = session;
      }
    }
    // After the sort and unique, the size of sessions is the number of distinct sessions the label
    // appeared in.
    for (Group& g : groups) {
      for (Item& it : g.items) {
        std::sort(it.sessions.begin(), it.sessions.end());
        it.sessions.erase(std::unique(it.sessions.begin(), it.sessions.end()), it.sessions.end());
      }
      std::stable_sort(g.items.begin(), g.items.end(), [](const Item& a, const Item& b) { return a.ms > b.ms; });
    }
    // Distraction always goes last; the other groups are ordered by time, largest first.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
      const bool da = a.id == "distraction", db = b.id == "distraction";
      return da != db ? db : a.ms > b.ms;
    });
    f.groups = std::move(groups);
  }

  // avgReworks averages over every completed task. The client average covers only tasks that spent
  // some time with the client.
  std::vector<i64> reworks, withClient;
  for (const int t : completed) {
    reworks.push_back(facts[std::size_t(t)].reworks);
    if (facts[std::size_t(t)].clientMs > 0) withClient.push_back(facts[std::size_t(t)].clientMs);
  }
  f.avgReworks = mean(reworks);
  f.avgClientMs = withClient.empty() ? -1 : mean(withClient);

  return f;
}

// --- output -----------------------------------------------------------------------------

QJsonValue json(const std::optional<Stats>& s) {
  if (!s) return QJsonValue::Null;
  return QJsonObject{{"median", s->median}, {"p80", s->p80}, {"avg", s->avg}, {"n", s->n}};
}

QJsonArray json(const Grid& grid) {
  QJsonArray rows;
  for (const auto& day : grid) {
    QJsonArray hours;
    for (const i64 ms : day) hours.append(double(ms));
    rows.append(hours);
  }
  return rows;
}

QJsonArray json(const std::vector<SlaRow>& rows, const Names& keys) {
  QJsonArray out;
  for (const SlaRow& r : rows)
    out.append(QJsonObject{
        {"id", r.key < 0 ? QJsonValue() : QJsonValue(QString::fromStdString(keys.names[std::size_t(r.key)]))},
        {"done", r.done},
        {"timed", r.timed},
        {"total", json(r.total)},
        {"program", json(r.program)},
        {"avgClientMs", r.avgClientMs},
        {"avgReworks", r.avgReworks},
        {"avgLeadMs", r.avgLeadMs},
        {"withEstimate", r.withEstimate},
        {"overEstimate", r.overEstimate},
    });
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // reports takes the database and a run count plus an optional period; reports-figures takes the
  // database plus an optional period.
  const bool timing = mode == "reports" && argc >= 4 && argc <= 5;
  const bool figures = mode == "reports-figures" && argc >= 3 && argc <= 4;
  // The period sits after the run count in reports and after the database in reports-figures. It
  // defaults to all.
  const std::string period = argc > (timing ? 4 : 3) ? argv[timing ? 4 : 3] : "all";
  if ((!timing && !figures) || (period != "30" && period != "90" && period != "all")) {
    std::fprintf(stderr,
                 "uso: nuvra_bench_db reports <nuvra.db> <rodadas> [30|90|all]"
                 " | reports-figures <nuvra.db> [30|90|all]\n");
    return 2;
  }
  const i64 days = period == "all" ? 0 : std::atoi(period.c_str());
  // Week bars cover 5, 13 or 26 weeks for 30, 90 or all.
  const int weeks = period == "30" ? 5 : period == "90" ? 13 : 26;

  sqlite3* db = nullptr;
  // One thread: SQLite's per-call locking would only add to the floor.
  if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) die(db, "open");
  // Whole seconds scaled to milliseconds.
  const auto now = [] { return i64(std::time(nullptr)) * 1000; };

  if (figures) {
    Db names;  // the SLA rows' ids: the tasks' type and client ids
    const Figures f = compute(db, names, days, weeks, now());
    QJsonArray weekBars, groups, typeProgram;
    for (std::size_t w = 0; w < f.weekMs.size(); ++w)
      weekBars.append(QJsonObject{{"start", double(f.weekStarts[w])}, {"ms", double(f.weekMs[w])}});
    for (const TypeProgramRow& r : f.typeProgram)
      typeProgram.append(QJsonObject{
          {"typeId",
           r.type < 0 ? QJsonValue() : QJsonValue(QString::fromStdString(names.typeKeys.names[std::size_t(r.type)]))},
          {"program", QString::fromStdString(r.program)},
          {"count", r.count},
          {"total", json(r.total)},
      });
    for (const Group& g : f.groups) {
      QJsonArray items;
      for (const Item& it : g.items)
        items.append(QJsonObject{{"label", QString::fromStdString(it.label)},
                                 {"ms", double(it.ms)},
                                 {"sessions", int(it.sessions.size())},
                                 {"exe", QString::fromStdString(it.exe)}});
      groups.append(QJsonObject{{"id", QString::fromStdString(g.id)}, {"ms", double(g.ms)}, {"items", items}});
    }
    const QJsonObject out{
        {"start", double(f.start)},
        {"at", double(f.at)},
        {"completed", f.completed},
        {"totals", QJsonObject{{"active", double(f.kind[0] + f.manualActive)},
                               {"support", double(f.kind[1] + f.manualSupport)},
                               {"away", double(f.kind[2])},
                               {"idle", double(f.kind[3])},
                               {"manual", double(f.manualActive + f.manualSupport)}}},
        {"avgReworks", f.avgReworks},
        {"avgClientMs", f.avgClientMs < 0 ? QJsonValue() : QJsonValue(f.avgClientMs)},
        {"heat", QJsonObject{{"work", json(f.work)}, {"away", json(f.away)}}},
        {"weeks", weekBars},
        {"slaByType", json(f.byType, names.typeKeys)},
        {"slaByClient", json(f.byClient, names.clientKeys)},
        {"typeProgram", typeProgram},
        {"groups", groups},
    };
    std::printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
    sqlite3_close(db);
    return 0;
  }

  // A run count below 1 becomes 1, so ms is never empty.
  const int runs = std::max(1, std::atoi(argv[3]));
  std::vector<double> ms;
  volatile i64 sink = 0;
  for (int run = 0; run < runs + 1; ++run) {  // the first run warms the page cache
    QElapsedTimer timer;
    timer.start();
    // A fresh Db each run makes read repeat all of its work every time.
    Db fresh;
    const Figures f = compute(db, fresh, days, weeks, now());
    if (run) ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    sink = sink + f.kind[0] + f.work[0][0] + f.completed + i64(f.groups.size());
    // The summary goes to stderr and is printed only from the untimed warm-up run.
    if (!run)
      std::fprintf(stderr, "piso: %d concluídas, %lld h de trabalho, %zu grupos do fluxo\n", f.completed,
                   static_cast<long long>((f.kind[0] + f.kind[1] + f.manualActive + f.manualSupport) / kHour),
                   f.groups.size());
  }
  std::sort(ms.begin(), ms.end());
  // Upper middle of the sorted times: with 4 runs it picks the third.
  std::printf("%.3f\n", ms[ms.size() / 2]);
  sqlite3_close(db);
  return 0;
}

}  // namespace reports_floor
