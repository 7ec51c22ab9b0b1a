// The engine's Remote on Drive, against the stand-in Google of tests/support/fake-google.mjs,
// and the database copies the engine asks for.
#include "sync/drive_remote.h"

#include "backup/backup.h"
#include "db/db.h"
#include "google/fake_google.h"
#include "google/http.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <thread>

namespace nuvra::sync {
namespace {

using google::testing::FakeGoogle;
using google::testing::MemorySecrets;

// Each test signs in afresh against the test server and gets a DriveRemote over its own Auth.
class DriveRemoteTest : public ::testing::Test {
 protected:
  // One server serves the whole suite; SetUp resets it before each test instead of starting a new
  // one.
  static void SetUpTestSuite() { fake = new FakeGoogle; }
  static void TearDownTestSuite() { delete fake; }

  void SetUp() override {
    fake->reset();
    // Auth reads its OAuth client from this file in the temporary data dir.
    QFile f(dir.filePath(QStringLiteral("google-oauth.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"client_id":"nuvra-teste.apps","client_secret":"segredo-teste"})");
    f.close();
    google::Config c;
    c.dataDir = dir.path();
    c.endpoints = google::Endpoints::at(fake->origin);
    auth = std::make_shared<google::Auth>(c, std::make_shared<MemorySecrets>());
    // The browser follows the stand-in's redirect to the sign-in's loopback listener.
    std::thread browser;
    // login hands the sign-in URL to this callback; a separate thread performs the GET, so login
    // itself is free to receive the redirect on its loopback listener.
    const auto signedIn = auth->login([&](const QString& url) {
      browser = std::thread([url] { google::http::send(google::http::Request("GET", url)); });
      return QString();
    });
    // Joining after login returns makes sure the request thread has ended before the test goes on.
    browser.join();
    ASSERT_TRUE(signedIn.ok()) << signedIn.error.toStdString();
    remote = std::make_unique<DriveRemote>(std::make_shared<google::Drive>(auth));
  }

  QString attachment(const QString& rel) {
    QFile f(dir.filePath(QStringLiteral("anexos/") + rel));
    // A marker text is returned instead of failing, so a missing file shows up in the EXPECT
    // message.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<ausente>");
  }

  static FakeGoogle* fake;
  QTemporaryDir dir;
  std::shared_ptr<google::Auth> auth;
  std::unique_ptr<DriveRemote> remote;
};
FakeGoogle* DriveRemoteTest::fake = nullptr;

// Sorted name:seq pairs make list comparisons independent of the server's order; a failed list
// gives an empty list.
QStringList names(const Result<QList<RemoteItem>>& r) {
  QStringList out;
  if (r.isOk())
    for (const RemoteItem& i : *r.value) out << i.name + QLatin1Char(':') + i.props.value(QStringLiteral("seq"));
  out.sort();
  return out;
}

TEST_F(DriveRemoteTest, EveryCallReachesDriveAndComesBackAsTheEngineExpects) {
  const auto root = remote->createFolder(QStringLiteral("Nuvra"), {}, {{"nuvra", "root"}});
  ASSERT_TRUE(root.isOk()) << root.error.toStdString();
  const auto other = remote->createFolder(QStringLiteral("Outra"), {}, {{"nuvra", "root"}});
  ASSERT_TRUE(other.isOk());
  // The same name twice is two documents; the property filter and the parent both narrow.
  const auto a = remote->putText(QStringLiteral("c.json.gz"), *root.value, {{"kind", "chunk"}, {"seq", "1"}},
                                 QStringLiteral("primeiro ✓"));
  const auto b = remote->putText(QStringLiteral("c.json.gz"), *root.value, {{"kind", "chunk"}, {"seq", "2"}},
                                 QStringLiteral("segundo"));
  const auto elsewhere = remote->putText(QStringLiteral("x.json.gz"), *other.value, {{"kind", "chunk"}, {"seq", "9"}},
                                         QStringLiteral("-"));
  ASSERT_TRUE(a.isOk() && b.isOk() && elsewhere.isOk()) << a.error.toStdString();
  // Two puts with the same name and parent produce distinct ids.
  EXPECT_NE(*a.value, *b.value);
  EXPECT_EQ(names(remote->list(*root.value, {{"kind", "chunk"}})), QStringList({"c.json.gz:1", "c.json.gz:2"}));
  // An empty parent lists across folders, narrowed only by the property.
  EXPECT_EQ(names(remote->list({}, {{"seq", "9"}})), QStringList({"x.json.gz:9"}));
  EXPECT_EQ(names(remote->list(*root.value, {{"kind", "manifest"}})), QStringList());

  // Replacing keeps the item, its name and properties; setProps merges.
  const auto replaced =
      remote->putText(QStringLiteral("outro-nome"), {}, {{"seq", "7"}}, QStringLiteral("novo"), *a.value);
  ASSERT_TRUE(replaced.isOk()) << replaced.error.toStdString();
  // Passing fileId replaces the content in place, so the same id comes back.
  EXPECT_EQ(*replaced.value, *a.value);
  ASSERT_TRUE(remote->setProps(*a.value, {{"extra", "sim"}}).isOk());
  const auto listed = remote->list(*root.value, {{"extra", "sim"}});
  ASSERT_TRUE(listed.isOk());
  ASSERT_EQ(listed.value->size(), 1);
  EXPECT_EQ(listed.value->at(0).name, QStringLiteral("c.json.gz"));
  // Props compare as a whole map: the merged set must hold exactly the new key beside both old
  // ones, with the name passed to the replacing put ignored.
  EXPECT_EQ(listed.value->at(0).props, (Props{{"extra", "sim"}, {"kind", "chunk"}, {"seq", "1"}}));
  EXPECT_FALSE(listed.value->at(0).modifiedTime.isEmpty());
  const auto text = remote->getText(*a.value);
  ASSERT_TRUE(text.isOk());
  EXPECT_EQ(*text.value, QStringLiteral("novo"));

  // Trashed items are no longer listed; an item already gone counts as removed.
  ASSERT_TRUE(remote->remove(*b.value, true).isOk());
  EXPECT_EQ(names(remote->list(*root.value, {{"kind", "chunk"}})), QStringList({"c.json.gz:1"}));
  ASSERT_TRUE(remote->remove(*a.value, false).isOk());
  // Removing an item twice succeeds, so a retried removal is not an error.
  EXPECT_TRUE(remote->remove(*a.value, false).isOk());

  // Attachments go up from "anexos" and come back into it.
  QDir().mkpath(dir.filePath(QStringLiteral("anexos/t1")));
  QFile f(dir.filePath(QStringLiteral("anexos/t1/nota.txt")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("conteúdo do anexo");
  f.close();
  const auto up = remote->uploadFile(QStringLiteral("t1/nota.txt"), *root.value, {{"rel", "t1/nota.txt"}});
  ASSERT_TRUE(up.isOk()) << up.error.toStdString();
  // The download goes to a path the caller chooses under the anexos folder; the value returned is
  // the byte count of the UTF-8 content.
  const auto down = remote->downloadFile(*up.value, QStringLiteral("t2/copia.txt"));
  ASSERT_TRUE(down.isOk()) << down.error.toStdString();
  EXPECT_EQ(*down.value, qint64(QByteArray("conteúdo do anexo").size()));
  EXPECT_EQ(attachment(QStringLiteral("t2/copia.txt")), QStringLiteral("conteúdo do anexo"));
}

TEST_F(DriveRemoteTest, FailuresKeepTheTransportsClasses) {
  struct Case {
    const char* name;
    const char* match;
    const char* kind;
    int status;
    std::function<QString(DriveRemote&)> call;
    QString start;
  };
  // Shared by the cases that arm a fault on the file listing.
  auto listError = [](DriveRemote& r) { return r.list({}, {}).error; };
  const std::vector<Case> cases = {
      {"a dropped connection", "GET /drive/v3/files", "drop", 0, listError, QStringLiteral("OFFLINE: ")},
      {"a server error", "GET /drive/v3/files", "status", 500, listError, QStringLiteral("HTTP 500")},
      {"an item that is gone", nullptr, nullptr, 0,
       [](DriveRemote& r) { return r.getText(QStringLiteral("nao-existe")).error; }, QStringLiteral("HTTP 404")},
      {"a refused write", "PATCH /drive/v3/files", "status", 403,
       [](DriveRemote& r) {
         return r.setProps(QStringLiteral("x"), {{"a", "b"}}).error;
       },
       QStringLiteral("HTTP 403")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases without a kind arm no fault: the 404 comes from an id the server does not know.
    if (c.kind)
      fake->faults({{QStringLiteral("faults"), QJsonArray{google::testing::fault(c.match, c.kind, c.status, 1)}}});
    const QString error = c.call(*remote);
    // Only the prefix is checked, since that class is what the engine reads.
    EXPECT_TRUE(error.startsWith(c.start)) << error.toStdString();
  }
  // Signed out, every call is the user's to fix.
  auth->logout();
  EXPECT_TRUE(remote->list({}, {}).error.startsWith(QStringLiteral("AUTH: ")))
      << remote->list({}, {}).error.toStdString();
}

TEST(BackupCopy, OnePerDayUnlessForcedAndOnlyTheNewestKept) {
  QTemporaryDir dir;
  db::SqlService sql(dir.path());
  std::promise<bool> loaded;
  // load runs on the service's queue; the promise makes the test wait until it has finished.
  sql.post([&] { loaded.set_value(sql.load(QStringLiteral("sqlite:nuvra.db")).isOk()); });
  ASSERT_TRUE(loaded.get_future().get());
  // A table with a known value is written so the copy can be checked for it later.
  ASSERT_TRUE(sql.runExclusive([](sqlite3* db) {
                   return sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (42);", nullptr, nullptr,
                                       nullptr) == SQLITE_OK
                              ? bridge::CommandResult::ok()
                              : bridge::CommandResult::fail(QStringLiteral("create"));
                 })
                  .isOk());
  const QDateTime day1 = QDateTime(QDate(2026, 3, 9), QTime(9, 15, 0));
  const QDateTime day2 = QDateTime(QDate(2026, 3, 10), QTime(14, 5, 9));
  const QString folder = backup::backupsFolder(dir.path());
  auto files = [&] { return QDir(folder).entryList(QDir::Files, QDir::Name); };

  EXPECT_EQ(backupCopy(sql, dir.path(), false, day1, 7), QString());
  // The second unforced call on the same day succeeds but adds no file.
  EXPECT_EQ(backupCopy(sql, dir.path(), false, day1, 7), QString());  // today's is there
  EXPECT_EQ(files(), QStringList({"nuvra-auto-2026-03-09.sqlite"}));
  // Forced on a day with no copy yet, the plain day name is used.
  EXPECT_EQ(backupCopy(sql, dir.path(), true, day2, 7), QString());
  // Forced again the same day, the time-stamped name is used, and keep 2 prunes the first day's
  // copy, leaving two files.
  EXPECT_EQ(backupCopy(sql, dir.path(), true, day2, 2), QString());  // a forced second one today
  EXPECT_EQ(files(), QStringList({"nuvra-auto-2026-03-10-140509.sqlite", "nuvra-auto-2026-03-10.sqlite"}));

  // The copy is the database.
  sqlite3* copy = nullptr;
  // Opened read-only to show the copy is a complete database that holds the table's value.
  ASSERT_EQ(sqlite3_open_v2((folder + QStringLiteral("/nuvra-auto-2026-03-10.sqlite")).toUtf8().constData(), &copy,
                            SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(copy, "SELECT x FROM t", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 42);
  sqlite3_finalize(st);
  sqlite3_close(copy);
}

}  // namespace
}  // namespace nuvra::sync
