/*
 * Runs synchronisation passes that exchange this computer's database changes and attachment files
 * with a shared remote folder tree, either on a background thread or on direct request. A pass
 * first finds or creates the root, changes and files folders. If the database is not yet linked to
 * that root, it runs a first-sync bootstrap. It then uploads waiting attachments, reads and
 * applies other devices' change files past each stored cursor, uploads pending clock rows as
 * numbered chunks, compacts its own chunks into a snapshot, and refreshes its device manifest. All
 * database work runs through exclusive jobs, and any failure becomes a PassError that ends the
 * pass and is classified into the published State.
 */
#include "engine.h"

#include "db/db.h"
#include "files/attachments.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>

#include <algorithm>

namespace nuvra::sync {

namespace {

using bridge::CommandResult;

// Property key set on every remote item this code creates or recognises; its value names the
// item's role, such as root, changes, files, device, chunk, snap or file.
const QString kNuvra = QStringLiteral("nuvra");

// A pass stops at the first failure that is not its own to skip.
struct PassError {
  // Raw text later passed to Engine::errorClass and Engine::errorText to set the published status
  // and lastError.
  QString message;
};

// One remote change file, read from its properties: its remote id, the device that wrote it, its
// sequence number, and whether it is a snapshot rather than an incremental chunk.
struct ChangeFile {
  QString id;
  QString dev;
  qint64 seq = 0;
  bool snap = false;
};

// Zero-pads to a width of six for file names, so 7 becomes 000007; a number with more digits is
// kept whole, not cut.
QString padded(qint64 seq) { return QStringLiteral("%1").arg(seq, 6, 10, QLatin1Char('0')); }

// The item of a kind that every computer picks when there are several: the first id.
const RemoteItem* firstById(const QList<RemoteItem>& items, const QString& kind) {
  const RemoteItem* best = nullptr;
  for (const RemoteItem& i : items)
    if (i.props.value(kNuvra) == kind && (!best || i.id < best->id)) best = &i;
  return best;
}

// Unwraps a Result or throws PassError with its error text, so a pass aborts at the first remote
// failure it does not handle itself.
template <typename T>
T need(Result<T> r) {
  if (!r.isOk()) throw PassError{r.error};
  return std::move(*r.value);
}

// Chunks above the cursor when they follow it without a gap; else the newest snapshot above
// it and the chunks after that; else whatever chunks are there.
std::vector<ChangeFile> selectFiles(std::vector<ChangeFile> files, qint64 cursor) {
  // Example with cursor 3: chunks 4, 5, 5, 6 are contiguous and returned as is. Chunks 6, 7 with a
  // snapshot at 5 leave a gap, so the result is the snapshot followed by 6 and 7. With the
  // snapshot at 2 instead, the gapped chunks 6, 7 are returned anyway.
  std::vector<ChangeFile> chunks;
  const ChangeFile* snap = nullptr;
  for (const ChangeFile& f : files) {
    if (f.snap) {
      // Snapshots are gathered whatever their number; the highest seq wins, and equal numbers fall
      // to the lowest id. Whether the chosen snapshot is past the cursor is checked only later.
      if (!snap || f.seq > snap->seq || (f.seq == snap->seq && f.id < snap->id)) snap = &f;
    } else if (f.seq > cursor) {
      chunks.push_back(f);
    }
  }
  std::stable_sort(chunks.begin(), chunks.end(), [](const ChangeFile& a, const ChangeFile& b) {
    return a.seq != b.seq ? a.seq < b.seq : a.id < b.id;
  });
  // An empty list is never contiguous, so when only a newer snapshot exists, that snapshot is
  // still chosen.
  bool contiguous = !chunks.empty() && chunks.front().seq == cursor + 1;
  for (std::size_t i = 1; contiguous && i < chunks.size(); ++i)
    contiguous = chunks[i].seq == chunks[i - 1].seq || chunks[i].seq == chunks[i - 1].seq + 1;
  if (contiguous) return chunks;
  if (snap && snap->seq > cursor) {
    std::vector<ChangeFile> out{*snap};
    for (const ChangeFile& c : chunks)
      if (c.seq > snap->seq) out.push_back(c);
    return out;
  }
  // Neither case applies, so the gapped chunks are returned as they are, possibly empty.
  return chunks;
}

}  // namespace

// Any other text, including an empty string, maps to Mode::none.
Mode modeFromText(const QString& text) {
  if (text == QLatin1String("merge")) return Mode::merge;
  if (text == QLatin1String("drive")) return Mode::drive;
  if (text == QLatin1String("local")) return Mode::local;
  return Mode::none;
}

struct Engine::Impl {
  db::SqlService& service;
  Remote& remote;
  files::AttachmentStore attachments;
  QString device;
  Options options;

  // Guards state and the three listeners; listeners are always called after this lock is released.
  mutable std::mutex stateMutex;
  State state;
  std::function<void(const State&)> stateListener;
  std::function<void(const QStringList&)> changedListener;
  std::function<void(const QString&)> downloadListener;

  // Held for a whole pass, so the loop thread and direct Engine::runPass callers never overlap.
  std::mutex passMutex;  // one pass at a time

  // The thread.
  std::mutex threadMutex;
  // Signalled by requestPass and stop to end the loop's interval wait early.
  std::condition_variable wake;
  // Signalled when a pass finishes or a request is dropped while disconnected, which releases
  // passAndWait.
  std::condition_variable idle;
  // These flags and requestedMode are read and written only under threadMutex.
  bool stopping = false;
  bool requested = false;
  bool running = false;
  bool connected = false;
  Mode requestedMode = Mode::none;
  std::thread thread;

  // Attachments on demand.
  std::mutex filesMutex;
  // Relative paths already known to exist locally, so ensureLocalFile can answer without checking
  // the disk or database.
  std::set<QString> present;
  // Downloads in flight, keyed by relative path; concurrent callers for the same file share one
  // result.
  std::map<QString, std::shared_future<bool>> downloads;

  Impl(db::SqlService& s, Remote& r, const QString& dataDir, QString dev, Options o)
      : service(s), remote(r), attachments(dataDir), device(std::move(dev)), options(std::move(o)) {
    // Without an injected clock, change timestamps come from the system clock in milliseconds
    // since the epoch.
    if (!options.now) options.now = [] { return QDateTime::currentMSecsSinceEpoch(); };
  }

  void log(const QString& text) {
    if (options.log) options.log(text);
  }

  // ----- state -----
  void publish() {
    // Copies the state and listener under the lock, then calls the listener outside it, so a
    // listener may call Engine::state() without deadlocking on the non-recursive mutex.
    State copy;
    std::function<void(const State&)> listener;
    {
      std::lock_guard lock(stateMutex);
      copy = state;
      listener = stateListener;
    }
    if (listener) listener(copy);
  }
  template <typename F>
  void update(F change) {
    {
      std::lock_guard lock(stateMutex);
      change(state);
    }
    publish();
  }
  void progress(const QString& text) {
    update([&](State& s) { s.progress = text; });
  }

  // ----- exclusive jobs -----
  template <typename F>
  void job(F work) {
    // Gives work an Sql wrapper over the exclusive connection; a failed runExclusive result is
    // rethrown as PassError, so jobs abort a pass like remote failures do.
    const CommandResult r = service.runExclusive([&](sqlite3* db) {
      Sql sql(db);
      work(sql);
      return CommandResult::ok();
    });
    if (!r.isOk()) throw PassError{r.error()};
  }

  // Counts pending clock rows and attachments not yet uploaded; if the job fails, the previously
  // published counts stay in place.
  void refreshCounts() {
    int pending = 0, files = 0;
    try {
      job([&](Sql& sql) {
        const auto a = sql.rows(QStringLiteral("SELECT count(*) FROM sync_clock WHERE pending <> 0"));
        const auto b = sql.rows(QStringLiteral("SELECT count(*) FROM sync_files WHERE drive_id IS NULL"));
        if (!a.empty()) pending = a.front()[0].toInt();
        if (!b.empty()) files = b.front()[0].toInt();
      });
    } catch (const PassError&) {
      return;
    }
    update([&](State& s) {
      s.pending = pending;
      s.pendingFiles = files;
    });
  }

  QString deviceName() {
    QString name;
    try {
      job([&](Sql& sql) {
        const auto r = sql.rows(QStringLiteral("SELECT value FROM settings WHERE key = 'sync.deviceName'"));
        if (!r.empty()) {
          // The setting holds a JSON-encoded string, as written by setDeviceName; wrapping it in
          // brackets turns a value such as "Sala" into a one-element array that QJsonDocument can
          // parse.
          const QJsonDocument doc = QJsonDocument::fromJson("[" + r.front()[0].toString().toUtf8() + "]");
          name = doc.array().at(0).toString().trimmed();
        }
      });
    } catch (const PassError&) {
    }
    // An empty or unreadable name falls back to the default label.
    return name.isEmpty() ? QStringLiteral("Este PC") : name;
  }

  // ----- a pass -----
  struct Layout {
    // Remote ids of the root, changes and files folders, plus the device manifests and change
    // files found under them.
    QString root, changes, files;
    QList<RemoteItem> manifests;
    std::vector<ChangeFile> changeFiles;
  };

  // Keeps only chunk and snap items that have a positive numeric seq and a non-empty dev; an id
  // seen twice is taken once.
  std::vector<ChangeFile> listChanges(const QString& folder) {
    std::vector<ChangeFile> out;
    std::set<QString> seen;
    for (const RemoteItem& i : need(remote.list(folder, {}))) {
      const QString kind = i.props.value(kNuvra);
      if (kind != QLatin1String("chunk") && kind != QLatin1String("snap")) continue;
      bool ok = false;
      const qint64 seq = i.props.value(QStringLiteral("seq")).toLongLong(&ok);
      const QString dev = i.props.value(QStringLiteral("dev"));
      if (!ok || seq <= 0 || dev.isEmpty() || !seen.insert(i.id).second) continue;
      out.push_back({i.id, dev, seq, kind == QLatin1String("snap")});
    }
    return out;
  }

  // The root is searched by its property with no parent given, so a root folder can be found
  // wherever it sits.
  Layout findLayout() {
    progress(QStringLiteral("Conectando ao Drive"));
    Layout l;
    const auto roots = need(remote.list({}, {{kNuvra, QStringLiteral("root")}}));
    if (const RemoteItem* r = firstById(roots, QStringLiteral("root"))) {
      l.root = r->id;
    } else {
      const auto created = remote.createFolder(QStringLiteral("Nuvra"), {}, {{kNuvra, QStringLiteral("root")}});
      if (!created.isOk()) {
        // Offline and auth failures keep their original text so errorClass still recognises them;
        // only plain errors are replaced with a readable message.
        const QString cls = Engine::errorClass(created.error);
        throw PassError{cls == QLatin1String("error") ? QStringLiteral("Não foi possível criar a pasta Nuvra no Drive.")
                                                      : created.error};
      }
      l.root = *created.value;
    }
    const auto children = need(remote.list(l.root, {}));
    // Reuses the lowest-id child of that kind, or creates the folder under the root with its kind
    // property.
    auto folder = [&](const QString& kind, const QString& name) {
      if (const RemoteItem* f = firstById(children, kind)) return f->id;
      return need(remote.createFolder(name, l.root, {{kNuvra, kind}}));
    };
    l.changes = folder(QStringLiteral("changes"), QStringLiteral("alteracoes"));
    l.files = folder(QStringLiteral("files"), QStringLiteral("arquivos"));
    std::set<QString> seen;
    // Manifests are deduplicated by remote id before they are used for names and the device list.
    for (const RemoteItem& i : children)
      if (i.props.value(kNuvra) == QLatin1String("device") && seen.insert(i.id).second) l.manifests << i;
    l.changeFiles = listChanges(l.changes);
    return l;
  }

  // Returns the mode the first sync ran in, or none when it must wait for the user.
  std::optional<Mode> firstSync(const Layout& l, Mode chosen) {
    bool othersHaveData = false;
    // True as soon as any change file comes from another device.
    for (const ChangeFile& f : l.changeFiles) othersHaveData |= f.dev != device;
    bool hereHasData = false;
    job([&](Sql& sql) {
      // Any single row in the four user-content tables counts as local data.
      hereHasData = !sql.rows(QStringLiteral("SELECT 1 FROM tasks UNION ALL SELECT 1 FROM nb_notes UNION ALL "
                                             "SELECT 1 FROM time_sessions UNION ALL SELECT 1 FROM comments LIMIT 1"))
                         .empty();
    });
    // Both sides hold data and no mode was chosen: the other devices' names are published with the
    // choice status, and nothing is changed until the user picks a mode.
    if (othersHaveData && hereHasData && chosen == Mode::none) {
      QStringList names;
      for (const RemoteItem& m : l.manifests) {
        if (m.props.value(QStringLiteral("dev")) == device) continue;
        const QString name = m.props.value(QStringLiteral("name"));
        names << (name.isEmpty() ? QStringLiteral("PC sem nome") : name);
      }
      update([&](State& s) {
        s.choice = names;
        s.hasChoice = true;
        s.status = QStringLiteral("choice");
        s.progress.clear();
      });
      return std::nullopt;
    }
    progress(QStringLiteral("Fazendo backup antes da primeira sincronização"));
    if (options.backupBeforeFirstSync)
      if (const QString error = options.backupBeforeFirstSync(); !error.isEmpty()) throw PassError{error};
    // Example: a new, empty computer joining an existing folder gets drive; a first computer with
    // an empty folder gets merge. The chosen mode is used only when both sides hold data.
    const Mode mode = othersHaveData && hereHasData ? chosen : othersHaveData ? Mode::drive : Mode::merge;
    const qint64 now = options.now();
    job([&](Sql& sql) {
      sql.exec(QStringLiteral("BEGIN IMMEDIATE"));
      // Clearing the cursors, seq, linked and manifest keys makes this device read every change
      // file again and build its numbering from the remote files.
      sql.exec(QStringLiteral(
          "DELETE FROM sync_meta WHERE substr(key, 1, 7) = 'cursor:' OR key IN ('linked', 'seq', 'manifest')"));
      if (mode == Mode::drive) {
        sql.setMeta(QStringLiteral("applying"), QStringLiteral("1"));
        const auto& tables = replicatedTables();
        // Tables with no columns in the local schema are skipped; the applying flag is set only
        // inside this transaction, around the wipe.
        for (auto t = tables.rbegin(); t != tables.rend(); ++t) {
          if (sql.columns(t->name).isEmpty()) continue;
          if (t->name != QLatin1String("settings")) {
            sql.exec(QStringLiteral("DELETE FROM %1").arg(ident(t->name)));
            continue;
          }
          // Settings are not emptied whole: only keys that are not local are deleted, in batches
          // of kKeyBatch bound parameters.
          QStringList keys;
          for (const QJsonArray& r : sql.rows(QStringLiteral("SELECT key FROM settings")))
            if (!isLocalSetting(r[0].toString())) keys << r[0].toString();
          for (qsizetype at = 0; at < keys.size(); at += kKeyBatch) {
            const QStringList batch = keys.mid(at, kKeyBatch);
            QJsonArray p;
            for (const QString& k : batch) p.append(k);
            sql.exec(QStringLiteral("DELETE FROM settings WHERE key IN (%1)")
                         .arg(QStringList(batch.size(), QStringLiteral("?")).join(',')),
                     p);
          }
        }
        sql.exec(QStringLiteral("DELETE FROM sync_clock"));
        sql.exec(QStringLiteral("DELETE FROM sync_orphans"));
        sql.exec(QStringLiteral("DELETE FROM sync_trash"));
        sql.deleteMeta(QStringLiteral("applying"));
      } else {
        // In merge and local mode, every existing clock row becomes pending and owned by this
        // device, so all local data is sent on the next send.
        sql.exec(QStringLiteral("UPDATE sync_clock SET pending = 1, dev = ?"), {device});
        // The bootstrap dates of seed and catalogue rows: the other computers' versions win.
        if (mode == Mode::merge && othersHaveData)
          sql.exec(QStringLiteral("UPDATE sync_clock SET ts = 0 WHERE ts = 1 AND dev = ?"), {device});
      }
      // A failed COMMIT is rolled back and ends the pass before linked is set, so the next pass
      // runs the first sync again.
      if (!sql.exec(QStringLiteral("COMMIT"))) {
        const QString error = sql.error();
        sql.exec(QStringLiteral("ROLLBACK"));
        throw PassError{error};
      }
    });
    // The remote change files are read only after the local clock reset has committed.
    if (mode == Mode::local) takeOverWithLocal(l, now);
    // After a drive wipe, local attachment files are not registered for upload.
    if (mode != Mode::drive) registerAttachments();
    // Linked is written last, so any failure above leaves this database unlinked and the bootstrap
    // repeats.
    job([&](Sql& sql) { sql.setMeta(QStringLiteral("linked"), l.root); });
    return mode;
  }

  // "Only this computer's data": every row the others mention and this computer does not
  // have is deleted everywhere, and every local row becomes the newest version.
  void takeOverWithLocal(const Layout& l, qint64 now) {
    // Each other device's files are read from cursor 0, meaning its full history or newest
    // snapshot. On a 404 the rest of that device's files are skipped, not treated as a failure.
    std::map<QString, std::vector<ChangeFile>> byDevice;
    for (const ChangeFile& f : l.changeFiles)
      if (f.dev != device) byDevice[f.dev].push_back(f);
    std::set<std::pair<QString, QString>> mentioned;
    std::map<QString, qint64> highest;
    for (auto& [dev, files] : byDevice) {
      for (const ChangeFile& f : selectFiles(files, 0)) {
        const auto text = remote.getText(f.id);
        if (!text.isOk()) {
          if (text.error.contains(QLatin1String("HTTP 404"))) break;
          throw PassError{text.error};
        }
        for (const Entry& e : readDocEntries(*text.value))
          if (e.col != QLatin1String("~del")) mentioned.insert({e.table, e.key});
        highest[dev] = std::max(highest[dev], f.seq);
      }
    }
    job([&](Sql& sql) {
      sql.exec(QStringLiteral("BEGIN IMMEDIATE"));
      // Every local clock row is restamped to now and set pending; deletion markers get now + 1,
      // one above the other columns.
      sql.exec(QStringLiteral("UPDATE sync_clock SET ts = CASE col WHEN '~del' THEN ?1 + 1 ELSE ?1 END, dev = ?2, "
                              "pending = 1"),
               {now, device});
      for (const auto& [table, key] : mentioned) {
        if (!replicatedTable(table)) continue;
        if (table == QLatin1String("settings") && isLocalSetting(key)) continue;
        // A deletion marker is added for each mentioned key unless a '*' clock row exists for it
        // here; an existing marker for that key is restamped instead.
        sql.exec(QStringLiteral(
                     "INSERT INTO sync_clock (tbl, id, col, ts, dev, pending) "
                     "SELECT ?1, ?2, '~del', ?3, ?4, 1 WHERE NOT EXISTS "
                     "(SELECT 1 FROM sync_clock WHERE tbl = ?1 AND id = ?2 AND col = '*') "
                     "ON CONFLICT (tbl, id, col) DO UPDATE SET ts = excluded.ts, dev = excluded.dev, pending = 1"),
                 {table, key, now + 1, device});
      }
      // The cursors move to the highest files read, so later receives do not re-read them.
      for (const auto& [dev, seq] : highest) storeCursor(sql, dev, seq);
      sql.exec(QStringLiteral("COMMIT"));
    });
  }

  void registerAttachments() {
    const auto listed = attachments.list();
    // If listing fails, nothing is registered and the pass continues.
    if (!listed.value) return;
    const qint64 now = options.now();
    job([&](Sql& sql) {
      sql.exec(QStringLiteral("BEGIN IMMEDIATE"));
      // INSERT OR IGNORE keeps rows for files already known; a NULL drive_id marks each new file
      // as waiting for upload.
      for (const files::FileInfo& f : *listed.value)
        sql.exec(
            QStringLiteral("INSERT OR IGNORE INTO sync_files (rel, size, drive_id, created_at) VALUES (?, ?, NULL, ?)"),
            {f.rel, qint64(f.size), now});
      sql.exec(QStringLiteral("COMMIT"));
    });
  }

  // The cursor only moves forward, and values are compared as integers, so 10 replaces 9, whereas
  // a text comparison would keep 9.
  static void storeCursor(Sql& sql, const QString& dev, qint64 seq) {
    sql.exec(QStringLiteral("INSERT INTO sync_meta (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET "
                            "value = CASE WHEN CAST(value AS INTEGER) < CAST(excluded.value AS INTEGER) "
                            "THEN excluded.value ELSE value END"),
             {QStringLiteral("cursor:") + dev, QString::number(seq)});
  }

  void syncFiles(const Layout& l) {
    QStringList trash;
    job([&](Sql& sql) {
      // Each remote removal is followed by deleting its trash row, so a failure part-way leaves
      // only the unprocessed ids for the next pass.
      for (const QJsonArray& r : sql.rows(QStringLiteral("SELECT drive_id FROM sync_trash"))) trash << r[0].toString();
    });
    for (const QString& id : trash) {
      need(remote.remove(id, true));
      job([&](Sql& sql) { sql.exec(QStringLiteral("DELETE FROM sync_trash WHERE drive_id = ?"), {id}); });
    }
    QStringList waiting;
    job([&](Sql& sql) {
      for (const QJsonArray& r :
           sql.rows(QStringLiteral("SELECT rel FROM sync_files WHERE drive_id IS NULL ORDER BY created_at, rel")))
        waiting << r[0].toString();
    });
    // Waiting files are uploaded oldest first. The budget is checked only before each upload, so
    // one large upload can run past it, and the remaining files wait for a later pass.
    const auto started = std::chrono::steady_clock::now();
    int sent = 0;
    for (const QString& rel : waiting) {
      if (std::chrono::steady_clock::now() - started >= options.uploadBudget) break;
      // Files still being recorded or modified within settledFileMs are skipped this pass but stay
      // waiting.
      if (options.isRecording && options.isRecording(rel)) continue;
      const auto info = attachments.info(rel);
      // The file's own time is the machine's, whatever clock dates the changes.
      if (!info || QDateTime::currentMSecsSinceEpoch() - qint64(info->modified) < options.settledFileMs) continue;
      // The counter counts upload attempts shown in the progress text, not files confirmed as
      // sent.
      progress(QStringLiteral("Enviando arquivos (%1)").arg(++sent));
      const QString id = need(remote.uploadFile(rel, l.files, {{kNuvra, QStringLiteral("file")}}));
      job([&](Sql& sql) {
        // The size is refreshed from the file as it was just before the upload.
        sql.exec(QStringLiteral("UPDATE sync_files SET drive_id = ?, size = ? WHERE rel = ?"),
                 {id, qint64(info->size), rel});
      });
    }
  }

  // Receives and applies; answers the changed tables and the files to remove.
  MergeResult receive(const Layout& l) {
    progress(QStringLiteral("Recebendo alterações"));
    // Cursor keys have the form "cursor:<dev>"; substr from position 8 drops the seven-character
    // prefix to give the device id.
    std::map<QString, qint64> cursors;
    job([&](Sql& sql) {
      for (const QJsonArray& r :
           sql.rows(QStringLiteral("SELECT substr(key, 8), value FROM sync_meta WHERE substr(key, 1, 7) = 'cursor:'")))
        cursors[r[0].toString()] = r[1].toString().toLongLong();
    });
    std::map<QString, std::vector<ChangeFile>> byDevice;
    for (const ChangeFile& f : l.changeFiles)
      if (f.dev != device) byDevice[f.dev].push_back(f);
    std::vector<std::pair<QString, std::vector<ChangeFile>>> plan;
    qsizetype total = 0;
    for (auto& [dev, files] : byDevice) {
      // A device with no stored cursor starts from 0 through map default insertion, so all its
      // files or its newest snapshot are selected.
      plan.push_back({dev, selectFiles(files, cursors[dev])});
      total += qsizetype(plan.back().second.size());
    }
    std::vector<Entry> entries;
    std::map<QString, qint64> advanced;
    qsizetype i = 0;
    for (auto& [dev, files] : plan) {
      for (const ChangeFile& f : files) {
        // The total counts files selected across all devices, so with 2 devices of 3 files each
        // the text runs from 1/6 to 6/6.
        progress(QStringLiteral("Recebendo alterações (%1/%2)").arg(++i).arg(total));
        const auto text = remote.getText(f.id);
        if (!text.isOk()) {
          // Deleted by its owner's compaction meanwhile: its snapshot is read next time.
          if (text.error.contains(QLatin1String("HTTP 404"))) break;
          throw PassError{text.error};
        }
        for (Entry& e : readDocEntries(*text.value)) entries.push_back(std::move(e));
        // Only files past the stored cursor advance it; the highest such seq per device is kept.
        if (f.seq > cursors[dev]) advanced[dev] = std::max(advanced[dev], f.seq);
      }
    }
    MergeResult result;
    // Files that held no entries still advance their cursors, so they are not fetched again.
    if (entries.empty()) {
      if (!advanced.empty())
        job([&](Sql& sql) {
          for (const auto& [dev, seq] : advanced) storeCursor(sql, dev, seq);
        });
      return result;
    }
    progress(QStringLiteral("Aplicando %1 alterações")
                 .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(qint64(entries.size()))));
    // Cursors are stored through the Sql that applyEntries hands back, not in a separate job after
    // it.
    sortEntries(entries);
    job([&](Sql& sql) {
      result = applyEntries(sql, entries, device, [&](Sql& inside) {
        for (const auto& [dev, seq] : advanced) storeCursor(inside, dev, seq);
      });
    });
    // Notes returned by applyEntries are only logged; they do not fail the pass.
    for (const QString& n : std::as_const(result.notes)) log(n);
    return result;
  }

  // Sends this computer's pending entries; answers whether a chunk went out.
  bool send(const Layout& l) {
    progress(QStringLiteral("Enviando alterações"));
    // Pending states in sync_clock: 0 sent, 1 waiting, 2 claimed for the chunk being built; claims
    // left by an earlier interrupted pass go back to waiting first.
    qint64 seq = 0;
    job([&](Sql& sql) {
      seq = sql.meta(QStringLiteral("seq")).toLongLong();
      sql.exec(QStringLiteral("UPDATE sync_clock SET pending = 1 WHERE pending = 2"));
    });
    // Numbering continues after this device's highest file on the remote, even when the stored seq
    // is lower or was cleared by a first sync. Example: stored 4 and remote files up to 6 give the
    // next chunk 7.
    for (const ChangeFile& f : l.changeFiles)
      if (f.dev == device) seq = std::max(seq, f.seq);
    bool sent = false;
    for (;;) {
      std::vector<Entry> entries;
      bool claimed = false;
      job([&](Sql& sql) {
        // Claims at most claimLimit waiting rows owned by this device, so each chunk file holds a
        // bounded number of rows.
        sql.exec(QStringLiteral("UPDATE sync_clock SET pending = 2 WHERE (tbl, id, col) IN (SELECT tbl, id, col FROM "
                                "sync_clock WHERE pending = 1 AND dev = ? LIMIT ?)"),
                 {device, options.claimLimit});
        std::vector<ClockRow> rows;
        for (const QJsonArray& r :
             sql.rows(QStringLiteral("SELECT tbl, id, col, ts, dev FROM sync_clock WHERE pending = 2")))
          rows.push_back({r[0].toString(), r[1].toString(), r[2].toString(), r[3].toInteger(), r[4].toString()});
        claimed = !rows.empty();
        entries = buildEntries(sql, rows);
      });
      // The loop ends only when no waiting rows are left to claim.
      if (!claimed) break;
      // Claimed rows that produce no entries are still cleared to 0 below, without using up a
      // sequence number.
      if (!entries.empty()) {
        const qint64 next = seq + 1;
        const ChangeDoc doc{device, next, QStringLiteral("chunk"), options.now(), std::move(entries)};
        const auto put = remote.putText(QStringLiteral("alteracoes-%1-%2.json").arg(device, padded(next)), l.changes,
                                        {{kNuvra, QStringLiteral("chunk")},
                                         {QStringLiteral("dev"), device},
                                         {QStringLiteral("seq"), QString::number(next)}},
                                        writeDoc(doc));
        if (!put.isOk()) {
          // On a failed upload the claimed rows return to waiting and seq is not advanced, so the
          // next pass rebuilds the same chunk number.
          job([&](Sql& sql) { sql.exec(QStringLiteral("UPDATE sync_clock SET pending = 1 WHERE pending = 2")); });
          throw PassError{put.error};
        }
        seq = next;
        sent = true;
        // The seq is saved only after the upload succeeded, and before the claims are cleared.
        job([&](Sql& sql) { sql.setMeta(QStringLiteral("seq"), QString::number(seq)); });
      }
      // An entry a user write changed during the upload was set back to 1 by its trigger.
      job([&](Sql& sql) { sql.exec(QStringLiteral("UPDATE sync_clock SET pending = 0 WHERE pending = 2")); });
    }
    return sent;
  }

  // Replaces this computer's change files with one snapshot once there are enough chunks.
  bool compact(const Layout& l) {
    qint64 n = 0;
    // Only files numbered up to the stored seq are considered, so chunks on the remote that were
    // never recorded locally are left alone.
    job([&](Sql& sql) { n = sql.meta(QStringLiteral("seq")).toLongLong(); });
    std::vector<ChangeFile> own;
    int chunks = 0;
    for (const ChangeFile& f : listChanges(l.changes)) {
      if (f.dev != device || f.seq > n) continue;
      own.push_back(f);
      // Only chunks count toward compactAfterChunks; earlier snapshots are included in own, so
      // they are removed too.
      chunks += f.snap ? 0 : 1;
    }
    if (chunks < options.compactAfterChunks) return false;
    progress(QStringLiteral("Compactando"));
    std::vector<Entry> entries;
    job([&](Sql& sql) {
      std::vector<ClockRow> rows;
      for (const QJsonArray& r :
           sql.rows(QStringLiteral("SELECT tbl, id, col, ts, dev FROM sync_clock WHERE dev = ?"), {device}))
        rows.push_back({r[0].toString(), r[1].toString(), r[2].toString(), r[3].toInteger(), r[4].toString()});
      // The snapshot holds every clock row this device owns, pending or not, and takes the current
      // seq as its number.
      entries = buildEntries(sql, rows);
    });
    const ChangeDoc doc{device, n, QStringLiteral("snap"), options.now(), std::move(entries)};
    const QString snapId = need(remote.putText(QStringLiteral("snapshot-%1-%2.json").arg(device, padded(n)), l.changes,
                                               {{kNuvra, QStringLiteral("snap")},
                                                {QStringLiteral("dev"), device},
                                                {QStringLiteral("seq"), QString::number(n)}},
                                               writeDoc(doc)));
    // Old files are removed only after the snapshot upload succeeded. Removal failures are logged,
    // not thrown, so a leftover file is retried at the next compaction.
    for (const ChangeFile& f : own) {
      if (f.id == snapId) continue;
      if (const auto r = remote.remove(f.id, false); !r.isOk())
        log(QStringLiteral("sync: não apagou %1: %2").arg(f.id, r.error));
    }
    return true;
  }

  void writeManifest(const Layout& l) {
    // The name is capped at 60 characters; the run property is empty when no running-task callback
    // is set.
    const Props props{{kNuvra, QStringLiteral("device")},
                      {QStringLiteral("dev"), device},
                      {QStringLiteral("name"), deviceName().left(60)},
                      {QStringLiteral("at"), QString::number(options.now())},
                      {QStringLiteral("ver"), options.version},
                      {QStringLiteral("run"), options.runningTaskId ? options.runningTaskId() : QString()}};
    QString id;
    job([&](Sql& sql) { id = sql.meta(QStringLiteral("manifest")); });
    // The stored manifest id is reused only if the layout lists it. Otherwise, for example after a
    // first sync cleared the key, a new manifest is created and its id stored.
    const bool listed =
        std::any_of(l.manifests.begin(), l.manifests.end(), [&](const RemoteItem& m) { return m.id == id; });
    if (listed) {
      need(remote.setProps(id, props));
    } else {
      // Made outside the job: passes never overlap, so no second manifest can race this one.
      const QString content =
          QString::fromUtf8(QJsonDocument(QJsonObject{{"dev", device}}).toJson(QJsonDocument::Compact));
      id = need(remote.putText(QStringLiteral("dispositivo-%1.json").arg(device), l.root, props, content));
      job([&](Sql& sql) { sql.setMeta(QStringLiteral("manifest"), id); });
    }
    QList<Device> devices;
    bool selfListed = false;
    for (const RemoteItem& m : l.manifests) {
      // A manifest without a dev property is identified by its remote id.
      Device d{m.props.value(QStringLiteral("dev"), m.id),
               m.props.value(QStringLiteral("name")),
               m.props.value(QStringLiteral("at")).toLongLong(),
               m.props.value(QStringLiteral("ver")),
               m.props.value(QStringLiteral("run")),
               false};
      if (d.name.isEmpty()) d.name = QStringLiteral("PC sem nome");
      d.self = d.id == device;
      // This device's entry is replaced with the properties just written, and any further
      // manifests of this device are skipped.
      if (d.self) {
        if (selfListed) continue;
        selfListed = true;
        d = {device,          props.value(QStringLiteral("name")), props.value(QStringLiteral("at")).toLongLong(),
             options.version, props.value(QStringLiteral("run")),  true};
      }
      devices << d;
    }
    // On the pass that creates the manifest, the layout does not list it yet, so this device is
    // added from the written properties.
    if (!selfListed)
      devices << Device{
          device,          props.value(QStringLiteral("name")), props.value(QStringLiteral("at")).toLongLong(),
          options.version, props.value(QStringLiteral("run")),  true};
    // This device comes first, then the others from the most recent lastSync to the oldest;
    // stable_sort keeps the listing order for ties.
    std::stable_sort(devices.begin(), devices.end(), [](const Device& a, const Device& b) {
      if (a.self != b.self) return a.self;
      return a.lastSync > b.lastSync;
    });
    update([&](State& s) { s.devices = devices; });
  }

  PassOutcome pass(Mode mode) {
    Layout l = findLayout();
    QString linked;
    job([&](Sql& sql) { linked = sql.meta(QStringLiteral("linked")); });
    bool wiped = false;
    // A database linked to a different root, such as a recreated folder, goes through the first
    // sync again, just as an unlinked one does.
    if (linked != l.root) {
      const auto ran = firstSync(l, mode);
      // Waiting for the user's choice ends the pass before any files or changes move.
      if (!ran) return PassOutcome::choice;
      wiped = *ran == Mode::drive;
    } else if (options.dailyBackup) {
      options.dailyBackup();
    }
    // Editors are flushed before uploading and receiving, so their unsaved edits reach the
    // database first.
    if (options.flushEditors) options.flushEditors();
    syncFiles(l);
    const MergeResult received = receive(l);
    QStringList tables;
    if (wiped) {
      // After a drive wipe, every replicated table is reported as changed, not just those touched
      // by received entries.
      for (const Table& t : replicatedTables()) tables << t.name;
    } else {
      for (const auto& [table, keys] : received.changed)
        if (!keys.isEmpty()) tables << table;
    }
    if (!tables.isEmpty()) {
      std::function<void(const QStringList&)> listener;
      {
        std::lock_guard lock(stateMutex);
        listener = changedListener;
      }
      if (listener) listener(tables);
    }
    // Each removed file is also dropped from present, so a later ensureLocalFile checks again.
    for (const QString& rel : received.removedFiles) {
      attachments.removeFile(rel);
      std::lock_guard lock(filesMutex);
      present.erase(rel);
    }
    if (received.failed) log(QStringLiteral("sync: %1 alterações não aplicadas").arg(received.failed));
    // Compaction is tried only after a chunk went out. Its failure is only logged, so the manifest
    // and lastSync still update.
    if (send(l)) {
      try {
        Layout again = l;
        if (compact(again)) progress(QStringLiteral("Compactando"));
      } catch (const PassError& e) {
        log(QStringLiteral("sync: não compactou: %1").arg(e.message));
      }
    }
    writeManifest(l);
    const qint64 now = options.now();
    // lastSync is stored and published only when every step above succeeded.
    job([&](Sql& sql) { sql.setMeta(QStringLiteral("lastSync"), QString::number(now)); });
    update([&](State& s) {
      s.lastSync = now;
      s.choice.clear();
      s.hasChoice = false;
    });
    refreshCounts();
    return PassOutcome::completed;
  }

  PassOutcome runPass(Mode mode) {
    std::lock_guard passLock(passMutex);
    // The status and lastError are reset while passMutex is held, so they describe this pass only.
    update([](State& s) {
      s.status = QStringLiteral("syncing");
      s.lastError.clear();
    });
    try {
      const PassOutcome outcome = pass(mode);
      // A choice outcome keeps the choice status that firstSync published.
      if (outcome == PassOutcome::completed)
        update([](State& s) {
          s.status = QStringLiteral("idle");
          s.progress.clear();
        });
      return outcome;
    } catch (const PassError& e) {
      // The failure text sets the status to offline, auth or error, and its cleaned text is shown;
      // the counts are refreshed because part of the pass may have run.
      update([&](State& s) {
        s.status = Engine::errorClass(e.message);
        s.lastError = Engine::errorText(e.message);
        s.progress.clear();
      });
      refreshCounts();
      return PassOutcome::failed;
    }
  }

  void loop() {
    std::unique_lock lock(threadMutex);
    for (;;) {
      // wait_for returns the predicate value: true when woken by a request or stop, false when the
      // interval ran out. A request made before the wait starts is seen at once.
      const bool asked = wake.wait_for(lock, options.interval, [this] { return stopping || requested; });
      if (stopping) return;
      QString status;
      {
        std::lock_guard s(stateMutex);
        status = state.status;
      }
      // The periodic pass waits while the user has to act; a pass asked for runs anyway.
      if (!connected) {
        requested = false;
        idle.notify_all();
        continue;
      }
      if (!asked && (status == QLatin1String("auth") || status == QLatin1String("choice"))) continue;
      // The requested mode is used once; repeat passes and periodic passes run with Mode::none.
      Mode mode = requestedMode;
      requestedMode = Mode::none;
      requested = false;
      running = true;
      // threadMutex is released during the pass, so requestPass and passAndWait do not block on
      // it.
      lock.unlock();
      // Repeats while a request came during the pass.
      for (;;) {
        const PassOutcome outcome = runPass(mode);
        mode = Mode::none;
        std::lock_guard again(threadMutex);
        // Only a completed pass repeats for a request that arrived meanwhile; otherwise requested
        // stays set for the outer loop.
        if (outcome != PassOutcome::completed || !requested || stopping) break;
        requested = false;
      }
      lock.lock();
      running = false;
      idle.notify_all();
    }
  }
};

Engine::Engine(db::SqlService& sql, Remote& remote, QString dataDir, QString device, Options options)
    : d_(std::make_unique<Impl>(sql, remote, dataDir, std::move(device), std::move(options))) {}

// The background thread is stopped and joined before Impl is destroyed.
Engine::~Engine() { stop(); }

PassOutcome Engine::runPass(Mode mode) { return d_->runPass(mode); }

void Engine::start() {
  std::lock_guard lock(d_->threadMutex);
  // A second start while the thread runs does nothing; stopping is reset so a restart after stop
  // works.
  if (d_->thread.joinable()) return;
  d_->stopping = false;
  d_->thread = std::thread([this] { d_->loop(); });
}

void Engine::stop() {
  {
    std::lock_guard lock(d_->threadMutex);
    // stopping is set under the lock before notifying, so the loop's wait predicate sees it and
    // the loop returns.
    d_->stopping = true;
  }
  d_->wake.notify_all();
  if (d_->thread.joinable()) d_->thread.join();
}

void Engine::setConnected(bool connected) {
  {
    std::lock_guard lock(d_->threadMutex);
    d_->connected = connected;
  }
  d_->update([&](State& s) {
    if (!connected) {
      // Disconnecting resets the whole published state to defaults; connecting only lifts an off
      // status to idle.
      s = State{};
    } else if (s.status == QLatin1String("off")) {
      s.status = QStringLiteral("idle");
    }
  });
}

void Engine::requestPass(Mode mode) {
  {
    std::lock_guard lock(d_->threadMutex);
    // Requests made while disconnected are ignored.
    if (!d_->connected) return;
    d_->requested = true;
    // Mode::none keeps an earlier requested mode that has not been consumed yet.
    if (mode != Mode::none) d_->requestedMode = mode;
  }
  d_->wake.notify_all();
}

bool Engine::passAndWait(std::chrono::milliseconds limit) {
  requestPass();
  std::unique_lock lock(d_->threadMutex);
  // True once no request is waiting and no pass is running within the limit. If the engine is
  // disconnected, requestPass sets nothing, so this can return true without a pass; if the thread
  // was never started, it waits out the limit and returns false.
  return d_->idle.wait_for(lock, limit, [this] { return !d_->requested && !d_->running; });
}

bool Engine::ensureLocalFile(const QString& rel) {
  std::shared_future<bool> pending;
  std::promise<bool> mine;
  {
    std::lock_guard lock(d_->filesMutex);
    if (d_->present.count(rel)) return true;
    // The first caller for a path becomes its downloader; later callers wait on its shared future
    // and get the same result.
    if (const auto it = d_->downloads.find(rel); it != d_->downloads.end()) {
      pending = it->second;
    } else {
      d_->downloads[rel] = mine.get_future().share();
    }
  }
  if (pending.valid()) return pending.get();
  // Records the path as present on success, removes the in-flight entry, then fulfils the waiters.
  auto finish = [&](bool ok) {
    std::lock_guard lock(d_->filesMutex);
    if (ok) d_->present.insert(rel);
    d_->downloads.erase(rel);
    mine.set_value(ok);
    return ok;
  };
  // A file already on disk counts as present without any database or remote access.
  if (d_->attachments.info(rel)) return finish(true);
  QString driveId;
  const CommandResult r = d_->service.runExclusive([&](sqlite3* db) {
    Sql sql(db);
    const auto rows = sql.rows(QStringLiteral("SELECT drive_id FROM sync_files WHERE rel = ?"), {rel});
    if (!rows.empty()) driveId = rows.front()[0].toString();
    return CommandResult::ok();
  });
  // A path with no uploaded remote id, or a failed lookup, answers false.
  if (!r.isOk() || driveId.isEmpty()) return finish(false);
  const auto got = d_->remote.downloadFile(driveId, rel);
  if (!got.isOk()) {
    d_->log(QStringLiteral("sync: não baixou %1: %2").arg(rel, got.error));
    return finish(false);
  }
  finish(true);
  std::function<void(const QString&)> listener;
  {
    std::lock_guard lock(d_->stateMutex);
    listener = d_->downloadListener;
  }
  // The listener is called after the waiters are fulfilled and outside every lock.
  if (listener) listener(rel);
  return true;
}

void Engine::forgetLocalFile(const QString& rel) {
  std::lock_guard lock(d_->filesMutex);
  // The next ensureLocalFile for this path checks the disk again.
  d_->present.erase(rel);
}

State Engine::state() const {
  std::lock_guard lock(d_->stateMutex);
  return d_->state;
}

void Engine::onState(std::function<void(const State&)> listener) {
  std::lock_guard lock(d_->stateMutex);
  d_->stateListener = std::move(listener);
}

void Engine::onChanged(std::function<void(const QStringList&)> listener) {
  std::lock_guard lock(d_->stateMutex);
  d_->changedListener = std::move(listener);
}

void Engine::onDownloaded(std::function<void(const QString&)> listener) {
  std::lock_guard lock(d_->stateMutex);
  d_->downloadListener = std::move(listener);
}

QString Engine::deviceName() { return d_->deviceName(); }

bool Engine::setDeviceName(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return false;
  // Serialising a one-element array and stripping its brackets yields a JSON string literal: Sala
  // becomes "Sala", with quotes, which deviceName decodes back.
  const QString json =
      QString::fromUtf8(QJsonDocument(QJsonArray{trimmed}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
  const CommandResult r = d_->service.runExclusive([&](sqlite3* db) {
    Sql sql(db);
    sql.exec(QStringLiteral("INSERT INTO settings (key, value) VALUES ('sync.deviceName', ?) "
                            "ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
             {json});
    return sql.error().isEmpty() ? CommandResult::ok() : CommandResult::fail(sql.error());
  });
  return r.isOk();
}

QString Engine::errorClass(const QString& message) {
  const QString lower = message.toLower();
  // Offline is tested first, so a message such as AUTH: network error is classed offline; the
  // network words match in any case, the prefixes only in upper case.
  if (message.startsWith(QLatin1String("OFFLINE")) || lower.contains(QLatin1String("failed to fetch")) ||
      lower.contains(QLatin1String("network")))
    return QStringLiteral("offline");
  if (message.startsWith(QLatin1String("AUTH"))) return QStringLiteral("auth");
  return QStringLiteral("error");
}

QString Engine::errorText(const QString& message) {
  QString text = message;
  // Only the first matching prefix and the spaces after it are removed. Example: "AUTH:  expired"
  // becomes "expired"; OFFLINE without a colon is left in place.
  for (const QLatin1String prefix : {QLatin1String("OFFLINE:"), QLatin1String("AUTH:")}) {
    if (text.startsWith(prefix)) {
      text = text.mid(prefix.size());
      while (text.startsWith(QLatin1Char(' '))) text.remove(0, 1);
      break;
    }
  }
  // The text shown to the user is capped at 300 characters.
  return text.left(300);
}

}  // namespace nuvra::sync
