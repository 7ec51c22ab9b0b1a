/*
 * Exercises AttachmentStore and Uploads with GoogleTest inside a temporary directory. The fixture
 * builds a data folder, a folder of user files and a canary file beside them. TearDown checks that
 * the canary kept its content and write time and that no stray "x" appeared at the root, so every
 * test also checks that nothing escaped the attachments folder. The cases cover naming and
 * numbering, concurrent stores, refusals, renames, removals, symbolic links, listing, staged
 * uploads and the upload wait protocol.
 */
#include "attachments.h"

#include "attachment_names.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

namespace nuvra::files {
namespace {

namespace fs = std::filesystem;

// A data folder with an attachments folder, a source folder of the user's files and a canary
// beside them that no operation may read, touch or remove.
class AttachmentsTest : public ::testing::Test {
 protected:
  // Records the canary's write time so TearDown can tell whether anything touched it, even if the
  // content came out identical.
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    root_ = fs::path(tmp_.path().toStdString());
    fs::create_directories(root_ / "dados");
    fs::create_directories(root_ / "usuario");
    write(root_ / "canario.txt", "não me toque");
    canaryTime_ = fs::last_write_time(root_ / "canario.txt");
  }
  void TearDown() override {
    ASSERT_TRUE(fs::exists(root_ / "canario.txt"));
    EXPECT_EQ(read(root_ / "canario.txt"), "não me toque");
    EXPECT_EQ(fs::last_write_time(root_ / "canario.txt"), canaryTime_);
    // Many refusal cases name a target "x"; this checks that none of them wrote it at the root.
    EXPECT_FALSE(fs::exists(root_ / "x"));
  }

  static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path anexos() const { return root_ / "dados" / "anexos"; }
  // Writes a source file into usuario and returns its full path. Repeated calls with one name
  // overwrite the same file.
  QString user(const std::string& name, const std::string& text = "conteúdo") const {
    write(root_ / "usuario" / name, text);
    return QString::fromStdString((root_ / "usuario" / name).string());
  }
  std::set<std::string> filesIn(const fs::path& dir) const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  }

  QTemporaryDir tmp_;
  fs::path root_;
  fs::file_time_type canaryTime_;
  // Initialised from tmp_.path(), so tmp_ must stay declared before store_, since members are
  // built in declaration order. The anexos folder appears only on the first store call.
  AttachmentStore store_{QString::fromStdString((fs::path(tmp_.path().toStdString()) / "dados").string())};
};

// Three copies of one source number the name from the second copy on. cleanName turns ':' and '?'
// into '_'. A name that starts with a dot keeps the dot and gets its number at the end.
TEST_F(AttachmentsTest, CopiesUnderACleanFreeNameAndReportsIt) {
  const QString src = user("foto.png", "pixels");
  std::vector<QString> names;
  for (int i = 0; i < 3; ++i) {
    const Outcome<StoredFile> r = store_.copy(src, "tasks/t1");
    ASSERT_TRUE(r.value) << r.error.toStdString();
    names.push_back(r.value->rel);
    EXPECT_EQ(r.value->size, 6u);
  }
  EXPECT_EQ(names, (std::vector<QString>{"tasks/t1/foto.png", "tasks/t1/foto (2).png", "tasks/t1/foto (3).png"}));
  EXPECT_EQ(read(anexos() / "tasks/t1/foto (3).png"), "pixels");

  const Outcome<StoredFile> odd = store_.copy(user("Relatório: final?.pdf"), "tasks/t1");
  ASSERT_TRUE(odd.value);
  EXPECT_EQ(odd.value->name, "Relatório_ final_.pdf");
  EXPECT_EQ(store_.copy(user(".env"), "tasks/t1").value->name, ".env");
  EXPECT_EQ(store_.copy(user(".env"), "tasks/t1").value->name, ".env (2)");
}

// Half the threads copy and half write bytes, all as foto.png into one folder. Twenty distinct
// rels and twenty files with full content show that the placeholder in takeName keeps any two
// stores from sharing or overwriting a name.
TEST_F(AttachmentsTest, TwentyStoresOfOneNameAtOnceGiveTwentyFiles) {
  const QString src = user("foto.png", "pixels");
  std::vector<std::thread> threads;
  std::vector<Outcome<StoredFile>> results(20);
  for (int i = 0; i < 20; ++i)
    threads.emplace_back([&, i] {
      results[i] = i % 2 ? store_.copy(src, "tasks/t1") : store_.saveBytes("pixels", "foto.png", "tasks/t1");
    });
  for (std::thread& t : threads) t.join();
  std::set<QString> rels;
  for (const auto& r : results) {
    ASSERT_TRUE(r.value) << r.error.toStdString();
    rels.insert(r.value->rel);
  }
  EXPECT_EQ(rels.size(), 20u);
  EXPECT_EQ(filesIn(anexos() / "tasks/t1").size(), 20u);
  for (const auto& name : filesIn(anexos() / "tasks/t1")) EXPECT_EQ(read(anexos() / "tasks/t1" / name), "pixels");
}

TEST_F(AttachmentsTest, RefusalsSayWhyAndChangeNothing) {
  fs::create_directories(root_ / "usuario" / "pasta");
  const QString missing = QString::fromStdString((root_ / "usuario" / "sumiu.txt").string());
  // Each call runs when the array is built, before any check. The empty folder, an absolute path,
  // a drive path and '..' all fail relativeComponents.
  const std::pair<Outcome<StoredFile>, QString> cases[] = {
      {store_.copy(missing, "tasks/t1"), "Não foi possível ler “" + missing + "”. O disco está conectado?"},
      {store_.copy(QString::fromStdString((root_ / "usuario" / "pasta").string()), "tasks/t1"),
       "Pastas não podem ser anexadas; anexe os arquivos de dentro dela."},
      {store_.copy(user("a.txt"), "../x"), "Caminho de anexo inválido."},
      {store_.copy(user("a.txt"), "/x"), "Caminho de anexo inválido."},
      {store_.saveBytes("x", "a.txt", ""), "Caminho de anexo inválido."},
      {store_.saveBytes("x", "a.txt", "C:\\x"), "Caminho de anexo inválido."},
      {store_.rename("../canario.txt", "novo"), "Caminho de anexo inválido."},
      {store_.rename("tasks/t1/nada.png", "novo"), "O arquivo não foi encontrado."},
  };
  for (const auto& [outcome, error] : cases) {
    EXPECT_FALSE(outcome.value);
    EXPECT_EQ(outcome.error, error);
  }
  // Over the limit: a sparse file is enough, nothing is read.
  const fs::path big = root_ / "usuario" / "grande.mov";
  write(big, "");
  fs::resize_file(big, kSizeLimit + 1);
  EXPECT_EQ(store_.copy(QString::fromStdString(big.string()), "tasks/t1").error,
            "O arquivo tem 1.0 GB e o limite é 1 GB.");
  // The size check comes before create_directories and takeName, so no placeholder is left behind.
  EXPECT_FALSE(fs::exists(anexos() / "tasks" / "t1" / "grande.mov"));
}

// Renaming Foto.PNG to "viagem" collides with viagem.png and takes the next number, and both
// contents survive. Renaming that result to its own name changes nothing and leaves exactly two
// files.
TEST_F(AttachmentsTest, RenameKeepsTheExtensionAndNeverReplacesAFile) {
  const Outcome<StoredFile> foto = store_.saveBytes("pixels", "Foto.PNG", "tasks/t1");
  ASSERT_TRUE(foto.value);
  store_.saveBytes("outra", "viagem.png", "tasks/t1");
  const Outcome<StoredFile> renamed = store_.rename(foto.value->rel, "viagem");
  ASSERT_TRUE(renamed.value) << renamed.error.toStdString();
  EXPECT_EQ(renamed.value->rel, "tasks/t1/viagem (2).png");
  EXPECT_EQ(renamed.value->size, 6u);
  EXPECT_EQ(read(anexos() / "tasks/t1/viagem.png"), "outra");
  EXPECT_EQ(read(anexos() / "tasks/t1/viagem (2).png"), "pixels");

  const Outcome<StoredFile> same = store_.rename(renamed.value->rel, "viagem (2).png");
  ASSERT_TRUE(same.value);
  EXPECT_EQ(same.value->rel, renamed.value->rel);
  EXPECT_EQ(filesIn(anexos() / "tasks/t1"), (std::set<std::string>{"viagem.png", "viagem (2).png"}));
}

// The category "tasks" is refused for having one component. A sibling folder must survive removal
// of tasks/t1, and removing a missing target succeeds.
TEST_F(AttachmentsTest, RemovalsKeepToTheirOwnFolder) {
  store_.saveBytes("a", "a.txt", "tasks/t1");
  store_.saveBytes("b", "b.txt", "tasks/t2");
  EXPECT_EQ(store_.removeFolder("tasks"), "Pasta de anexos inválida.");
  EXPECT_EQ(store_.removeFolder("../dados"), "Caminho de anexo inválido.");
  EXPECT_EQ(store_.removeFile("../../canario.txt"), "Caminho de anexo inválido.");
  EXPECT_EQ(store_.removeFolder("tasks/t1"), "");
  EXPECT_FALSE(fs::exists(anexos() / "tasks/t1"));
  EXPECT_TRUE(fs::exists(anexos() / "tasks/t2/b.txt"));
  EXPECT_EQ(store_.removeFolder("tasks/nenhuma"), "");
  EXPECT_EQ(store_.removeFile("tasks/t2/b.txt"), "");
  EXPECT_EQ(store_.removeFile("tasks/t2/b.txt"), "");  // already gone: still fine
  EXPECT_FALSE(fs::exists(anexos() / "tasks/t2/b.txt"));
}

// "fora" is a link from inside anexos to the test root, so any path through it resolves outside.
// "canario" is a link to the canary itself.
TEST_F(AttachmentsTest, ALinkInsideTheFolderLeadsNoOperationOutside) {
  // "tasks/fora" points at the user's own folder, beside the canary.
  fs::create_directories(anexos() / "tasks");
  fs::create_directory_symlink(root_, anexos() / "tasks" / "fora");
  fs::create_symlink(root_ / "canario.txt", anexos() / "tasks" / "canario");
  // Both calls are stopped by the containment check before create_directories runs, which would
  // otherwise make folders at the test root.
  EXPECT_EQ(store_.saveBytes("x", "x", "tasks/fora").error, "Caminho de anexo inválido.");
  EXPECT_EQ(store_.saveBytes("x", "x", "tasks/fora/x").error, "Caminho de anexo inválido.");
  EXPECT_EQ(store_.copy(user("x"), "tasks/fora").error, "Caminho de anexo inválido.");
  EXPECT_EQ(store_.removeFolder("tasks/fora"), "");  // a link is no folder: nothing is removed
  EXPECT_EQ(store_.removeFile("tasks/fora/canario.txt"), "Caminho de anexo inválido.");
  EXPECT_EQ(store_.removeFile("tasks/canario"), "");  // a link is no file: left alone
  // rename refuses because the parent of the resolved file lies outside. info and readable answer
  // null both through the folder link and for the file link.
  EXPECT_FALSE(store_.rename("tasks/fora/canario.txt", "x").value);
  EXPECT_FALSE(store_.info("tasks/fora/canario.txt"));
  EXPECT_FALSE(store_.info("tasks/canario"));
  EXPECT_FALSE(store_.readable("tasks/canario"));
  EXPECT_FALSE(store_.readable("tasks/fora/canario.txt"));
  EXPECT_TRUE(fs::is_symlink(anexos() / "tasks" / "fora"));
  fs::remove(root_ / "usuario" / "x");
}

// A file named *.nuvra-part stored inside anexos is left out by list, even though saveBytes
// accepts the name.
TEST_F(AttachmentsTest, ListingSkipsUnfinishedDownloadsAndInfoAnswersOnlyForFiles) {
  store_.saveBytes("12345", "a.txt", "tasks/t1");
  store_.saveBytes("1", "b.txt", "notas/n1/sub");
  store_.saveBytes("parcial", "c.mp3.nuvra-part", "notas/n1");
  const Outcome<std::vector<FileInfo>> all = store_.list();
  ASSERT_TRUE(all.value);
  std::set<QString> rels;
  for (const FileInfo& f : *all.value) {
    rels.insert(f.rel);
    // Each listed file must carry a real write time, not the 0 kept for times that could not be
    // read.
    EXPECT_GT(f.modified, 1600000000000u);
  }
  EXPECT_EQ(rels, (std::set<QString>{"tasks/t1/a.txt", "notas/n1/sub/b.txt"}));

  // Backslash separators are accepted by relativeComponents here.
  const std::optional<FileInfo> a = store_.info("tasks\\t1\\a.txt");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->rel, "tasks\\t1\\a.txt");  // as the caller passed it
  EXPECT_EQ(a->size, 5u);
  // A folder, a missing file, escapes and the empty path are each refused by both info and
  // readable.
  for (const char* rel : {"tasks/t1", "tasks/t1/nada.txt", "../x", "", "tasks/t1/../../../canario.txt"}) {
    EXPECT_FALSE(store_.info(rel)) << rel;
    EXPECT_FALSE(store_.readable(rel)) << rel;
  }
  // What the documents may load: a stored file, also through a link that stays inside.
  fs::create_symlink(anexos() / "tasks/t1/a.txt", anexos() / "tasks/t1/atalho");
  EXPECT_EQ(store_.readable("tasks/t1/atalho"), QString::fromStdString((anexos() / "tasks/t1/a.txt").string()));
  EXPECT_EQ(store_.readable("tasks/t1/a.txt"), QString::fromStdString((anexos() / "tasks/t1/a.txt").string()));
}

// The lambda plays the engine's part by writing straight to stagingPath, creating "envios" first.
TEST_F(AttachmentsTest, StagedBytesAreStoredUnderAFreeNameAndNeverListed) {
  // What the engine writes for an upload, staged outside the listed folder.
  const auto stage = [&](const QString& id, const std::string& bytes) {
    const fs::path p(store_.stagingPath(id).toStdString());
    fs::create_directories(p.parent_path());
    write(p, bytes);
  };
  stage("u-1", "primeiro");
  store_.saveBytes("x", "outro.txt", "notas/n1");
  // Only outro.txt is listed, because the staging file lives in envios, outside anexos.
  ASSERT_EQ(store_.list().value->size(), 1u);
  const Outcome<StoredFile> r = store_.saveStaged("u-1", "Nota: final.txt", "notas/n1");
  ASSERT_TRUE(r.value) << r.error.toStdString();
  EXPECT_EQ(r.value->rel, "notas/n1/Nota_ final.txt");
  EXPECT_EQ(r.value->size, 8u);
  EXPECT_EQ(read(anexos() / "notas/n1/Nota_ final.txt"), "primeiro");
  // After storing, the staging folder is empty: the file was moved, not copied.
  EXPECT_EQ(filesIn(root_ / "dados" / "envios"), std::set<std::string>{});

  const Outcome<StoredFile> empty = store_.saveStaged("", "vazio.txt", "notas/n1");
  ASSERT_TRUE(empty.value);
  EXPECT_EQ(empty.value->size, 0u);

  // A stranger's id, a hostile id, a folder out of bounds: refused, nothing kept.
  EXPECT_EQ(store_.stagingPath("../../x"), "");
  EXPECT_EQ(store_.stagingPath("A"), "");
  // A well-formed id that was never staged has no file, and a malformed one has no path; both get
  // the same refusal text.
  EXPECT_EQ(store_.saveStaged("nunca-enviado", "a.txt", "notas/n1").error, "Conteúdo inválido.");
  EXPECT_EQ(store_.saveStaged("../../canario", "a.txt", "notas/n1").error, "Conteúdo inválido.");
  stage("u-2", "abc");
  // This refusal deletes u-2's staging file, so the retry on the next line finds nothing.
  EXPECT_EQ(store_.saveStaged("u-2", "a.txt", "../x").error, "Caminho de anexo inválido.");
  EXPECT_EQ(store_.saveStaged("u-2", "a.txt", "notas/n1").error, "Conteúdo inválido.");  // dropped with the refusal
  // Over the limit: a sparse staging file is enough.
  stage("u-3", "");
  fs::resize_file(store_.stagingPath("u-3").toStdString(), kSizeLimit + 1);
  EXPECT_EQ(store_.saveStaged("u-3", "grande.mov", "notas/n1").error, "O arquivo tem 1.0 GB e o limite é 1 GB.");
  // Only the three successful stores remain; the refused and oversized uploads left nothing in the
  // folder.
  EXPECT_EQ(filesIn(anexos() / "notas/n1"), (std::set<std::string>{"Nota_ final.txt", "outro.txt", "vazio.txt"}));

  // What a closed page left half-way is cleared at the next start.
  stage("u-4", "abc");
  store_.dropStaged();
  EXPECT_FALSE(fs::exists(root_ / "dados" / "envios"));
}

// A claim works once per id. finish, called on another thread after 50 ms, wakes wait with the
// empty success text, and the id is forgotten afterwards. A stored failure text comes back
// unchanged. A claimed id that never finishes times out after the 30 ms second phase.
TEST(Uploads, AnIdIsWrittenOnceAndItsEndIsWaitedFor) {
  Uploads uploads;
  const QString id = uploads.begin();
  EXPECT_TRUE(uploads.claim(id));
  EXPECT_FALSE(uploads.claim(id));  // a second download of the same id is refused
  EXPECT_FALSE(uploads.claim("nunca-dado"));
  std::thread engine([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    uploads.finish(id, "");
  });
  EXPECT_EQ(uploads.wait(id, std::chrono::seconds(5)), "");
  engine.join();
  EXPECT_EQ(uploads.wait(id, std::chrono::seconds(5)), "Conteúdo inválido.");  // forgotten once stored

  const QString failed = uploads.begin();
  ASSERT_TRUE(uploads.claim(failed));
  uploads.finish(failed, "Não foi possível salvar o arquivo: disco cheio");
  EXPECT_EQ(uploads.wait(failed, std::chrono::seconds(5)), "Não foi possível salvar o arquivo: disco cheio");

  const QString slow = uploads.begin();
  ASSERT_TRUE(uploads.claim(slow));
  EXPECT_EQ(uploads.wait(slow, std::chrono::milliseconds(30)),
            "Não foi possível salvar o arquivo: os dados não chegaram a tempo.");
}

}  // namespace
}  // namespace nuvra::files
