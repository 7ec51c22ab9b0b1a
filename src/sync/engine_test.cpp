// Whole passes between simulated computers that meet in one folder: what the user of two or
// three computers would see.
#include "sync_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace nuvra::sync::test {
namespace {

class EngineTest : public ::testing::Test {
 protected:
  QTemporaryDir drive;
  SimClock clock;

  std::unique_ptr<Computer> make(const char* device, qint64 skew = 0, Options options = {}) {
    return std::make_unique<Computer>(QString::fromLatin1(device), drive.path(), clock, skew, std::move(options));
  }

  static void pass(Computer& pc, PassOutcome expected = PassOutcome::completed, Mode mode = Mode::none) {
    EXPECT_EQ(pc.engine().runPass(mode), expected)
        << pc.device.toStdString() << ": " << pc.engine().state().lastError.toStdString();
  }

  void addTask(Computer& pc, const QString& id, const QString& title) {
    clock.advance(10);
    pc.exec("INSERT INTO tasks (id, title, status_id, created_at, updated_at) VALUES (?, ?, 'st-todo', 1, 1)",
            {id, title});
  }

  QJsonValue task(Computer& pc, const QString& id, const char* column) {
    return pc.value(QStringLiteral("SELECT %1 FROM tasks WHERE id = ?").arg(column), {id});
  }
};

TEST_F(EngineTest, TwoComputersJoinAndMergeColumnByColumn) {
  auto a = make("aaaa"), b = make("bbbb");
  addTask(*a, "t1", "Logo");
  pass(*a);  // the first computer makes the folder and links without asking
  EXPECT_EQ(a->engine().state().status, "idle");
  pass(*b);  // nothing of its own: links and receives everything
  EXPECT_EQ(task(*b, "t1", "title"), QJsonValue("Logo"));

  // A renames the task while B moves it to another column.
  clock.advance(10);
  a->exec("UPDATE tasks SET title = 'Logo final' WHERE id = 't1'");
  clock.advance(10);
  b->exec("UPDATE tasks SET status_id = 'st-doing' WHERE id = 't1'");
  pass(*a);
  pass(*b);
  pass(*a);
  for (Computer* pc : {a.get(), b.get()}) {
    EXPECT_EQ(task(*pc, "t1", "title"), QJsonValue("Logo final"));
    EXPECT_EQ(task(*pc, "t1", "status_id"), QJsonValue("st-doing"));
  }
  EXPECT_EQ(a->content(), b->content());
  EXPECT_EQ(a->value("SELECT count(*) FROM sync_clock WHERE pending <> 0"), QJsonValue(0));

  // Both rename at the same instant: the greater device identifier wins on both.
  clock.advance(10);
  a->exec("UPDATE tasks SET title = 'de A' WHERE id = 't1'");
  b->exec("UPDATE tasks SET title = 'de B' WHERE id = 't1'");
  pass(*a);
  pass(*b);
  pass(*a);
  EXPECT_EQ(task(*a, "t1", "title"), QJsonValue("de B"));
  EXPECT_EQ(a->content(), b->content());

  // The manifests: this computer first, named by its setting.
  ASSERT_TRUE(b->engine().setDeviceName("  Notebook  "));
  pass(*b);
  pass(*a);
  const auto devices = a->engine().state().devices;
  ASSERT_EQ(devices.size(), 2);
  EXPECT_TRUE(devices[0].self);
  EXPECT_EQ(devices[1].name, "Notebook");
  EXPECT_EQ(devices[1].version, "0.34.0");
}

TEST_F(EngineTest, ADeletionWinsOverAnOlderEditAndLosesToARecreation) {
  auto a = make("aaaa"), b = make("bbbb");
  addTask(*a, "t1", "Logo");
  pass(*a);
  pass(*b);
  clock.advance(10);
  b->exec("UPDATE tasks SET title = 'editada antes' WHERE id = 't1'");
  clock.advance(10);
  a->exec("DELETE FROM tasks WHERE id = 't1'");
  pass(*b);
  pass(*a);
  pass(*b);
  EXPECT_EQ(a->rows("SELECT id FROM tasks").size(), 0u);
  EXPECT_EQ(b->rows("SELECT id FROM tasks").size(), 0u);

  // B, which has seen the deletion, creates it again with the same id: it exists again.
  addTask(*b, "t1", "de volta");
  pass(*b);
  pass(*a);
  EXPECT_EQ(task(*a, "t1", "title"), QJsonValue("de volta"));
  EXPECT_EQ(a->content(), b->content());
}

TEST_F(EngineTest, AComputerWithDataAsksHowToJoinAndEachModeDoesWhatItSays) {
  auto a = make("aaaa");
  addTask(*a, "ta", "só no Drive");
  pass(*a);
  ASSERT_TRUE(a->engine().setDeviceName("Escritório"));
  pass(*a);

  struct Case {
    Mode mode;
    bool keepsLocal, getsDrive;
  };
  for (const Case& c : {Case{Mode::merge, true, true}, Case{Mode::drive, false, true}}) {
    SCOPED_TRACE(int(c.mode));
    auto b = make(c.mode == Mode::merge ? "bbbb" : "cccc");
    addTask(*b, "tb-" + b->device, "só aqui");
    pass(*b, PassOutcome::choice);
    EXPECT_EQ(b->engine().state().status, "choice");
    EXPECT_TRUE(b->engine().state().choice.contains("Escritório"));
    pass(*b, PassOutcome::completed, c.mode);
    EXPECT_EQ(!task(*b, "tb-" + b->device, "title").isUndefined(), c.keepsLocal);
    EXPECT_EQ(!task(*b, "ta", "title").isUndefined(), c.getsDrive);
    pass(*a);
    EXPECT_EQ(a->content(), b->content());
  }
}

TEST_F(EngineTest, UsingOnlyThisComputersDataDeletesWhatExistsOnlyOnTheDrive) {
  auto a = make("aaaa"), b = make("bbbb");
  addTask(*a, "t-drive", "só no Drive");
  addTask(*a, "t-both", "versão de A");
  pass(*a);
  addTask(*b, "t-both", "versão de B");
  addTask(*b, "t-local", "só em B");
  clock.advance(1000);
  a->exec("UPDATE tasks SET title = 'mudada depois em A' WHERE id = 't-both'");
  pass(*a);
  pass(*b, PassOutcome::choice);
  pass(*b, PassOutcome::completed, Mode::local);
  pass(*a);
  for (Computer* pc : {a.get(), b.get()}) {
    SCOPED_TRACE(pc->device.toStdString());
    EXPECT_TRUE(task(*pc, "t-drive", "title").isUndefined());
    EXPECT_EQ(task(*pc, "t-both", "title"), QJsonValue("versão de B"));  // the local row is the newest
    EXPECT_EQ(task(*pc, "t-local", "title"), QJsonValue("só em B"));
  }
  EXPECT_EQ(a->content(), b->content());
}

TEST_F(EngineTest, HistoryIsCompactedIntoASnapshotThatLateComputersRead) {
  Options o;
  o.compactAfterChunks = 3;
  auto a = make("aaaa", 0, o);
  auto b = make("bbbb");
  pass(*a);
  pass(*b);
  addTask(*a, "t0", "antes");
  pass(*a);
  pass(*b);  // B's cursor on A is now 2 (the first chunk had the seed rows)
  for (int i = 1; i <= 3; ++i) {
    addTask(*a, QStringLiteral("t%1").arg(i), "x");
    pass(*a);
  }
  QStringList names;
  const auto listed = a->remote().list({}, {{"dev", "aaaa"}});
  for (const RemoteItem& i : *listed.value) names << i.name;
  names.sort();
  // Chunks 1–3 became one snapshot numbered 3 when the third was sent; 4 and 5 came after.
  EXPECT_EQ(names, (QStringList{"alteracoes-aaaa-000004.json", "alteracoes-aaaa-000005.json", "dispositivo-aaaa.json",
                                "snapshot-aaaa-000003.json"}));
  // B's cursor (2) lies before the first remaining chunk: it reads the snapshot, then 4 and 5.
  pass(*b);
  EXPECT_EQ(a->content(), b->content());
  EXPECT_EQ(b->value("SELECT value FROM sync_meta WHERE key = 'cursor:aaaa'"), QJsonValue("5"));
  // A new computer reads one snapshot, then the chunks after it.
  addTask(*a, "t9", "depois");
  pass(*a);
  auto c = make("cccc");
  pass(*c);
  EXPECT_EQ(c->content(), a->content());
}

TEST_F(EngineTest, AWriteDuringTheUploadIsSentByALaterRound) {
  auto a = make("aaaa"), b = make("bbbb");
  addTask(*a, "t1", "Logo");
  pass(*a);
  pass(*b);
  clock.advance(10);
  a->exec("UPDATE tasks SET title = 'antes do envio' WHERE id = 't1'");
  FolderRemote::Faults faults;
  bool once = true;
  faults.beforeCall = [&](const QString& op) {
    if (op != "putText" || !once) return;
    once = false;
    clock.advance(10);
    a->exec("UPDATE tasks SET title = 'durante o envio' WHERE id = 't1'");
  };
  a->remote().setFaults(faults);
  pass(*a);  // a second round of the same pass sends it again
  a->remote().setFaults({});
  EXPECT_FALSE(once);
  EXPECT_EQ(a->value("SELECT pending FROM sync_clock WHERE id = 't1' AND col = 'title'"), QJsonValue(0));
  EXPECT_EQ(a->value("SELECT value FROM sync_meta WHERE key = 'seq'"), QJsonValue("3"));
  pass(*b);
  EXPECT_EQ(task(*b, "t1", "title"), QJsonValue("durante o envio"));
}

TEST_F(EngineTest, NetworkFailuresLeaveTheChangesPendingAndAreClassified) {
  auto a = make("aaaa"), b = make("bbbb");
  pass(*a);
  pass(*b);
  addTask(*a, "t1", "Logo");
  struct Case {
    const char* name;
    QString failText;
    int failCall;
    const char* status;
    const char* shown;
  };
  // Calls: 1 lists the roots, 2 the root's children, 3 the changes, 4 uploads the chunk.
  for (const Case& c : {Case{"offline at the start", "OFFLINE: sem rede", 1, "offline", "sem rede"},
                        Case{"sign-in expired", "AUTH: entre de novo", 1, "auth", "entre de novo"},
                        Case{"error at the chunk upload", "HTTP 500: erro", 4, "error", "HTTP 500: erro"}}) {
    SCOPED_TRACE(c.name);
    FolderRemote::Faults faults;
    faults.failCall = c.failCall;
    faults.failText = c.failText;
    a->remote().setFaults(faults);
    pass(*a, PassOutcome::failed);
    EXPECT_EQ(a->engine().state().status, c.status);
    EXPECT_EQ(a->engine().state().lastError, c.shown);
    EXPECT_GT(a->engine().state().pending, 0);
    EXPECT_EQ(a->value("SELECT count(*) FROM sync_clock WHERE pending = 2"), QJsonValue(0));
  }
  // The chunk's upload fails: its entries go back to pending and its number is not used.
  FolderRemote::Faults upload;
  upload.failWhen = [](const QString& op) { return op == "putText"; };
  a->remote().setFaults(upload);
  pass(*a, PassOutcome::failed);
  EXPECT_EQ(a->value("SELECT count(*) FROM sync_clock WHERE pending = 2"), QJsonValue(0));
  EXPECT_EQ(a->value("SELECT value FROM sync_meta WHERE key = 'seq'"), QJsonValue("1"));
  a->remote().setFaults({});
  pass(*a);
  EXPECT_EQ(a->value("SELECT value FROM sync_meta WHERE key = 'seq'"), QJsonValue("2"));
  pass(*b);
  EXPECT_EQ(task(*b, "t1", "title"), QJsonValue("Logo"));
  EXPECT_EQ(a->engine().state().pending, 0);
}

TEST_F(EngineTest, AttachmentsGoUpOnceAndComeDownWhenOpened) {
  bool recording = true;  // A does not upload it yet
  Options o;
  o.isRecording = [&](const QString&) { return recording; };
  auto a = make("aaaa", 0, o), b = make("bbbb");
  pass(*a);
  pass(*b);
  QDir(a->dataDir()).mkpath("anexos/tasks/t1");
  QFile f(QDir(a->dataDir()).filePath("anexos/tasks/t1/foto.png"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("PNG bytes");
  f.close();
  clock.advance(10);
  a->exec("INSERT INTO sync_files (rel, size, drive_id, created_at) VALUES ('tasks/t1/foto.png', 9, NULL, 5)");
  pass(*a);
  pass(*b);
  // Listed on B before A uploaded it: not there yet.
  EXPECT_EQ(b->value("SELECT count(*) FROM sync_files"), QJsonValue(1));
  EXPECT_FALSE(b->engine().ensureLocalFile("tasks/t1/foto.png"));

  recording = false;
  pass(*a);  // uploads it and records its Drive id
  EXPECT_FALSE(a->value("SELECT drive_id FROM sync_files").toString().isEmpty());
  pass(*b);
  const QString there = QDir(b->dataDir()).filePath("anexos/tasks/t1/foto.png");
  EXPECT_FALSE(QFile::exists(there));  // only on demand
  EXPECT_TRUE(b->engine().ensureLocalFile("tasks/t1/foto.png"));
  QFile got(there);
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  EXPECT_EQ(got.readAll(), "PNG bytes");

  // A deletes it: B's copy goes, and the Drive copy goes to the trash.
  clock.advance(10);
  a->exec("DELETE FROM sync_files WHERE rel = 'tasks/t1/foto.png'");
  pass(*a);
  pass(*b);
  EXPECT_FALSE(QFile::exists(there));
  EXPECT_TRUE(a->remote().list({}, {{"nuvra", "file"}}).value->isEmpty());
}

TEST_F(EngineTest, AComputerWhoseClockIsAheadWinsByItsTimestamps) {
  // Later timestamp wins, whatever the real order: the rule is deterministic, so the
  // computers still agree.
  auto ahead = make("aaaa", 3'600'000), b = make("bbbb");
  addTask(*b, "t1", "Logo");
  pass(*b);
  pass(*ahead);
  ahead->exec("UPDATE tasks SET title = 'do relógio adiantado' WHERE id = 't1'");
  clock.advance(60'000);
  b->exec("UPDATE tasks SET title = 'um minuto depois' WHERE id = 't1'");
  pass(*b);
  pass(*ahead);
  pass(*b);
  EXPECT_EQ(task(*b, "t1", "title"), QJsonValue("do relógio adiantado"));
  EXPECT_EQ(b->content(), ahead->content());
}

TEST(EngineErrors, ClassesAndShownText) {
  struct Case {
    const char* message;
    const char* cls;
    const char* shown;
  };
  for (const Case& c :
       {Case{"OFFLINE: sem conexão", "offline", "sem conexão"},
        Case{"TypeError: Failed to fetch", "offline", "TypeError: Failed to fetch"},
        Case{"Network unreachable", "offline", "Network unreachable"}, Case{"AUTH:   expirou", "auth", "expirou"},
        Case{"HTTP 500: erro", "error", "HTTP 500: erro"}}) {
    EXPECT_EQ(Engine::errorClass(c.message), c.cls) << c.message;
    EXPECT_EQ(Engine::errorText(c.message), c.shown) << c.message;
  }
  EXPECT_EQ(Engine::errorText(QString(400, 'x')).size(), 300);
}

}  // namespace
}  // namespace nuvra::sync::test
