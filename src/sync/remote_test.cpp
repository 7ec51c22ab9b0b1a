// The stored form of change documents and the folder stand-in for Drive.
#include "sync/folder_remote.h"
#include "sync/store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nuvra::sync {
namespace {

// Checks fixed header positions of the gzip stream: bytes 0–1 are the magic, byte 2 is the method,
// bytes 4–7 are the time and byte 9 is the system. The flags at byte 3 and the byte at 8 go
// unchecked.
TEST(GzipText, IsAStableGzipStreamThatReadsBack) {
  const QString text = QStringLiteral("{\"v\":1,\"entries\":[[\"tasks\",\"t1\",\"title\",5,\"Ação ✓\"]]}");
  const QByteArray z = gzipText(text);
  // A gzip header is ten bytes, so this keeps the indexed reads below inside the array.
  ASSERT_GE(z.size(), 10);
  EXPECT_EQ(uchar(z[0]), 0x1F);
  EXPECT_EQ(uchar(z[1]), 0x8B);
  EXPECT_EQ(uchar(z[2]), 8);                    // deflate
  EXPECT_EQ(z.mid(4, 4), QByteArray(4, '\0'));  // modification time 0
  EXPECT_EQ(uchar(z[9]), 255);                  // operating system unknown
  // Two computers writing the same text must produce byte-identical documents, so a second call is
  // compared byte for byte.
  EXPECT_EQ(gzipText(text), z);                 // the same text, the same bytes
  const auto back = readText(z);
  ASSERT_TRUE(back.isOk()) << back.error.toStdString();
  EXPECT_EQ(*back.value, text);
}

TEST(GzipText, ReadsPlainTextAndRefusesBrokenDocuments) {
  struct Case {
    const char* name;
    QByteArray body;
    QString text;   // when it reads
    QString error;  // the start of the error otherwise
  };
  // Dropping the last six bytes leaves the deflate data whole but cuts into the eight-byte
  // trailer. inflate then stops with input used up, and readText reports Z_BUF_ERROR with its
  // fallback reason.
  const QByteArray z = gzipText(QStringLiteral("conteúdo"));
  // The body with the bytes \xff\xfe does not start with the gzip magic, so it reaches the UTF-8
  // decoder and fails there with the message that has no colon.
  const std::vector<Case> cases = {
      {"plain UTF-8 written uncompressed", QStringLiteral("conteúdo").toUtf8(), QStringLiteral("conteúdo"), {}},
      {"empty", {}, QString(""), {}},
      {"a gzip stream cut short", z.left(z.size() - 6), {}, QStringLiteral("Arquivo de sincronização corrompido: ")},
      {"only the magic bytes", QByteArray("\x1f\x8b", 2), {}, QStringLiteral("Arquivo de sincronização corrompido: ")},
      {"not UTF-8", QByteArray("\xff\xfe\x41", 3), {}, QStringLiteral("Arquivo de sincronização corrompido.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = readText(c.body);
    // An empty error marks a case that must read. Otherwise only the prefix is compared, because
    // the text after the colon comes from zlib or from the fallback reason.
    if (c.error.isEmpty()) {
      ASSERT_TRUE(r.isOk()) << r.error.toStdString();
      EXPECT_EQ(*r.value, c.text);
    } else {
      EXPECT_FALSE(r.isOk());
      EXPECT_TRUE(r.error.startsWith(c.error)) << r.error.toStdString();
    }
  }
}

TEST(ListQuery, EscapesValues) {
  // With no parent and no properties only the trash clause remains, with no trailing joiner.
  EXPECT_EQ(listQuery({}, {}), "trashed = false");
  // Clauses follow key order, so dev comes before nuvra. The value o'k\x comes out as o\'k\\x:
  // backslash doubled, quote escaped.
  EXPECT_EQ(listQuery(QStringLiteral("p1"), {{"dev", "o'k\\x"}, {"nuvra", "chunk"}}),
            "trashed = false and 'p1' in parents and appProperties has { key='dev' and value='o\\'k\\\\x' } and "
            "appProperties has { key='nuvra' and value='chunk' }");
}

// A written document reads back with every entry's value and clock intact. Text that is not JSON
// or has no entries yields nothing, and malformed entries are dropped one by one.
TEST(ChangeDocument, KeepsEntriesAndSkipsWhatIsMalformed) {
  ChangeDoc doc{QStringLiteral("d1"),
                7,
                QStringLiteral("chunk"),
                99,
                {{"tasks", "t1", "*", {5, "d1"}, QJsonObject{{"id", "t1"}, {"title", "x"}}},
                 {"tasks", "t1", "title", {6, "d1"}, QJsonValue::Null},
                 {"tasks", "t2", "~del", {7, "d1"}, QJsonValue::Null}}};
  const auto back = readDocEntries(writeDoc(doc));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].value.toObject().value("title"), QJsonValue("x"));
  EXPECT_EQ(back[1].clock.ts, 6);
  EXPECT_EQ(back[2].clock.dev, "d1");
  // A null value must survive the round trip as null and not disappear.
  EXPECT_TRUE(back[1].value.isNull());

  EXPECT_TRUE(readDocEntries("not json").empty());
  EXPECT_TRUE(readDocEntries("{\"dev\":\"d\"}").empty());
  // Only the first element is well formed. The second has a number where a key belongs, the third
  // is too short and the fourth is not an array.
  const auto some =
      readDocEntries(R"({"dev":"d","entries":[["tasks","t1","title",5,"x"],["tasks",1,"c",5,1],["x"],5]})");
  ASSERT_EQ(some.size(), 1u);
  EXPECT_EQ(some[0].key, "t1");
}

TEST(FolderRemote, StoresItemsFindsThemByPropertiesAndMovesFiles) {
  QTemporaryDir store, a, b;
  // Both instances share one store directory and each has its own data directory, so they act as
  // two computers meeting in one place.
  FolderRemote pcA(store.path(), a.path()), pcB(store.path(), b.path());
  const auto root = pcA.createFolder("Nuvra", {}, {{"nuvra", "root"}});
  ASSERT_TRUE(root.isOk());
  const auto doc = pcA.putText("x.json", *root.value, {{"nuvra", "chunk"}, {"dev", "a"}}, "olá");
  ASSERT_TRUE(doc.isOk());
  // The first byte shows that putText keeps the gzipText form instead of the plain text.
  EXPECT_EQ(uchar(pcA.rawContent(*doc.value)[0]), 0x1F);  // kept compressed
  // The other computer sees it; filters are a conjunction.
  EXPECT_EQ(pcB.list(*root.value, {{"nuvra", "chunk"}}).value->size(), 1);
  EXPECT_EQ(pcB.list(*root.value, {{"nuvra", "chunk"}, {"dev", "b"}}).value->size(), 0);
  // An empty parent searches every parent, so the root folder is found by its property alone.
  EXPECT_EQ(pcB.list({}, {{"nuvra", "root"}}).value->size(), 1);
  // Replacing content keeps name and properties; setProps merges.
  ASSERT_TRUE(pcB.putText("ignored", "ignored", {}, "novo", *doc.value).isOk());
  ASSERT_TRUE(pcB.setProps(*doc.value, {{"seq", "3"}}).isOk());
  const auto listed = pcA.list(*root.value, {});
  ASSERT_EQ(listed.value->size(), 1);
  EXPECT_EQ(listed.value->at(0).name, "x.json");
  EXPECT_EQ(listed.value->at(0).props.value("dev"), "a");
  EXPECT_EQ(listed.value->at(0).props.value("seq"), "3");
  EXPECT_EQ(*pcA.getText(*doc.value).value, "novo");
  // Trash hides; a missing item reads as HTTP 404 and removes as success.
  ASSERT_TRUE(pcA.remove(*doc.value, true).isOk());
  EXPECT_TRUE(pcA.list(*root.value, {}).value->isEmpty());
  EXPECT_TRUE(pcA.getText(*doc.value).error.startsWith("HTTP 404"));
  // An id that was never created still removes successfully.
  EXPECT_TRUE(pcA.remove("f99999999", false).isOk());

  // An attachment goes up from A's folder and down into B's.
  QDir(a.path()).mkpath("anexos/tasks/t1");
  QFile f(a.filePath("anexos/tasks/t1/foto.png"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("PNG!");
  f.close();
  const auto up = pcA.uploadFile("tasks/t1/foto.png", *root.value, {{"nuvra", "file"}});
  ASSERT_TRUE(up.isOk()) << up.error.toStdString();
  EXPECT_EQ(pcA.uploadFile("tasks/t1/nada.png", *root.value, {}).error, "O arquivo não está neste PC.");
  const auto down = pcB.downloadFile(*up.value, "tasks/t1/foto.png");
  ASSERT_TRUE(down.isOk()) << down.error.toStdString();
  // The answer is the byte count: "PNG!" is four bytes.
  EXPECT_EQ(*down.value, 4);
  QFile got(b.filePath("anexos/tasks/t1/foto.png"));
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  EXPECT_EQ(got.readAll(), "PNG!");
  // A relative path that climbs out with ".." is refused with a fixed text.
  EXPECT_EQ(pcB.downloadFile(*up.value, "../fora.png").error, "Caminho de anexo inválido.");
}

TEST(FolderRemote, InjectedFaults) {
  QTemporaryDir store, data;
  FolderRemote remote(store.path(), data.path());
  FolderRemote::Faults faults;
  // The second call fails. beforeCall still sees every call in order, the failing one included.
  faults.failCall = 2;
  QStringList ops;
  faults.beforeCall = [&](const QString& op) { ops << op; };
  remote.setFaults(faults);
  EXPECT_TRUE(remote.list({}, {}).isOk());
  EXPECT_EQ(remote.createFolder("x", {}, {}).error, "OFFLINE: falha simulada");
  // The empty listing shows the failed createFolder made no folder.
  EXPECT_TRUE(remote.list({}, {}).value->isEmpty());  // failed before doing anything
  EXPECT_EQ(ops, (QStringList{"list", "createFolder", "list"}));

  // A lost answer: the write happened although the caller was told it failed.
  faults = {};
  // A rate of 1 makes every answer lost, so the outcome does not depend on random draws.
  faults.lostAnswerRate = 1;
  remote.setFaults(faults);
  EXPECT_FALSE(remote.putText("a", "", {{"k", "v"}}, "x").isOk());
  remote.setFaults({});
  // Faults are cleared before listing, so the check itself cannot lose its answer.
  EXPECT_EQ(remote.list({}, {{"k", "v"}}).value->size(), 1);
}

}  // namespace
}  // namespace nuvra::sync
