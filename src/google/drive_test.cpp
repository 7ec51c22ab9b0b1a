// Sign-in and the Drive requests against the stand-in Google of tests/support/fake-google.mjs,
// with its fault switches: the real HTTP client, the real loopback listener, real files.
#include "fake_google.h"
#include "google.h"
#include "http.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <thread>

#include "test_support.h"

using namespace nuvra::google;
using namespace nuvra::google::testing;

namespace {

// A browser: fetches the address on its own thread, following the stand-in's redirect to the
// loopback listener, and keeps the page it was shown.
struct Browser {
  // Body of the final page reached after the redirect, read by the tests for its messages.
  QString page;
  // Status of that final response; 0 until the thread has fetched it.
  int status = 0;
  std::vector<QString> firstVisit;  // addresses asked on the listener before the real one
  std::thread thread;
  // Returns an openBrowser callback: it starts the fetch on a new thread and returns at once with
  // an empty string, which login takes as the browser having opened; a non-empty return is failure
  // text.
  std::function<QString(const QString&)> opener() {
    return [this](const QString& url) {
      thread = std::thread([this, url] {
        // Extra visits come first and their answers are ignored, so the listener must keep waiting
        // after them.
        for (const QString& extra : firstVisit) http::send(http::Request("GET", extra));
        const http::Response r = http::send(http::Request("GET", url));
        status = r.status;
        page = QString::fromUtf8(r.body);
      });
      return QString();
    };
  }
  // Tests join before reading page or status, since the thread writes them.
  void join() {
    if (thread.joinable()) thread.join();
  }
  // Joining on destruction keeps the thread from outliving the Browser it writes into.
  ~Browser() { join(); }
};

class GoogleTest : public ::testing::Test {
 protected:
  // One fake server serves the whole suite; SetUp resets its state and faults before each test.
  static void SetUpTestSuite() { fake = new FakeGoogle; }
  static void TearDownTestSuite() { delete fake; }

  // Each test gets a fresh temporary folder holding a client configuration file, an empty
  // in-memory secret store, and its own Auth and Drive.
  void SetUp() override {
    fake->reset();
    QFile f(dir.filePath(QStringLiteral("google-oauth.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"client_id":"nuvra-teste.apps","client_secret":"segredo-teste"})");
    f.close();
    secrets = std::make_shared<MemorySecrets>();
    auth = makeAuth();
    drive = std::make_shared<Drive>(auth);
  }

  // Auths made here share the test's folder and secret store, so a second one sees the same stored
  // sign-in and differs only in its timeouts.
  std::shared_ptr<Auth> makeAuth(Timeouts t = {}) {
    Config c;
    c.dataDir = dir.path();
    c.endpoints = Endpoints::at(fake->origin);
    c.timeouts = t;
    return std::make_shared<Auth>(c, secrets);
  }

  void signIn() {
    Browser browser;
    const Result<AccountStatus> r = auth->login(browser.opener());
    // Joined after login returns and before the result is checked.
    browser.join();
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
  }

  // Writes an attachment below "anexos".
  void attach(const QString& rel, const QByteArray& bytes) {
    // Parent folders are created first, e.g. anexos/tasks/t1 for tasks/t1/foto.png.
    const QString path = dir.filePath(QStringLiteral("anexos/") + rel);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QByteArray attached(const QString& rel) {
    QFile f(dir.filePath(QStringLiteral("anexos/") + rel));
    // "<ausente>" stands for a missing file, so a comparison with real content fails visibly.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
  }
  QStringList partialFiles() {
    QStringList out;
    // Walks the whole temporary folder, hidden files included, collecting any .nuvra-part file a
    // download left behind.
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
      if (const QString p = it.next(); p.endsWith(QLatin1String(".nuvra-part"))) out << p;
    return out;
  }

  static FakeGoogle* fake;
  QTemporaryDir dir;
  std::shared_ptr<MemorySecrets> secrets;
  std::shared_ptr<Auth> auth;
  std::shared_ptr<Drive> drive;
};
FakeGoogle* GoogleTest::fake = nullptr;

}  // namespace

TEST_F(GoogleTest, SignInStoresTheAccountOnlyInTheSecretStore) {
  // The client configuration file makes configured true before any sign-in; nothing is connected
  // yet.
  EXPECT_EQ(auth->status().toJsonText(),
            QStringLiteral(R"({"configured":true,"connected":false,"email":null,"name":null})"));
  Browser browser;
  // A browser asks for an icon first: it gets a 404 and the sign-in goes on waiting.
  browser.firstVisit = {};
  bool focused = false;
  const Result<AccountStatus> r = auth->login(
      [&](const QString& url) {
        const QUrlQuery q(QUrl(url).query());
        const QString port =
            q.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded).section(QLatin1Char(':'), 2);
        browser.firstVisit = {QStringLiteral("http://127.0.0.1:%1/favicon.ico").arg(port)};
        // The authorization address must ask for the drive.file scope, an S256 PKCE challenge,
        // offline access and the consent prompt, and begin with the endpoint, client id and
        // redirect_uri in that order.
        EXPECT_EQ(q.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
                  QStringLiteral("https://www.googleapis.com/auth/drive.file"));
        EXPECT_EQ(q.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        EXPECT_EQ(q.queryItemValue(QStringLiteral("access_type")), QStringLiteral("offline"));
        EXPECT_EQ(q.queryItemValue(QStringLiteral("prompt")), QStringLiteral("consent"));
        EXPECT_TRUE(url.startsWith(fake->origin +
                                   QStringLiteral("/o/oauth2/v2/auth?client_id=nuvra-teste.apps&redirect_uri=")));
        return browser.opener()(url);
      },
      [&] { focused = true; });
  browser.join();
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  EXPECT_EQ(r.value->toJsonText(),
            QStringLiteral(R"({"configured":true,"connected":true,"email":"ana@example.com","name":"Ana Teste"})"));
  EXPECT_TRUE(focused);
  EXPECT_EQ(browser.status, 200);
  EXPECT_TRUE(browser.page.contains(QLatin1String("Pronto!")));
  EXPECT_TRUE(
      browser.page.contains(QLatin1String("A conta foi conectada. Pode fechar esta aba e voltar para o Nuvra.")));
  // The stand-in checked the verifier against the challenge before it gave the tokens.
  const QJsonArray refresh = fake->state().value(QLatin1String("refresh")).toArray();
  ASSERT_EQ(refresh.size(), 1);
  ASSERT_TRUE(secrets->blob);
  // The keychain blob holds exactly the refresh token, email and name, in that order, and no
  // access token.
  EXPECT_EQ(*secrets->blob, QStringLiteral(R"({"refreshToken":"%1","email":"ana@example.com","name":"Ana Teste"})")
                                .arg(refresh.at(0).toString())
                                .toUtf8());
  EXPECT_EQ(auth->status().toJsonText(), r.value->toJsonText());
  // The access token from the sign-in is used: no refresh before the first Drive call.
  ASSERT_TRUE(drive->list(QStringLiteral("trashed = false")).ok());
  // No request body asked for a refresh_token grant, so the sign-in's own access token served the
  // listing.
  for (const QJsonValue& q : fake->requests())
    EXPECT_FALSE(q[QLatin1String("body")].toString().contains(QLatin1String("grant_type=refresh_token")));

  // Signing out revokes the refresh token and forgets it, even when revoking fails.
  auth->logout();
  // The revoked list must equal the issued one: the token revoked is the one that was stored.
  EXPECT_EQ(fake->state().value(QLatin1String("revoked")).toArray(), refresh);
  EXPECT_FALSE(secrets->blob);
  EXPECT_FALSE(auth->status().connected);
  // With the account forgotten, Drive calls fail with the AUTH text asking to connect again.
  EXPECT_EQ(drive->list(QStringLiteral("trashed = false")).error,
            QStringLiteral("AUTH: conecte a conta Google de novo."));
}

TEST_F(GoogleTest, FailedSignInsChangeNothingStored) {
  // An earlier account sits in the store; every failing case must leave these bytes unchanged.
  secrets->blob = QByteArray(R"({"refreshToken":"antigo","email":"velho@example.com","name":"Velho"})");
  const QByteArray before = *secrets->blob;
  struct Case {
    const char* what;
    QJsonObject switches;
    QString error;
    QString page;  // the browser's page title, when it gets one
  };
  // Each case pairs a fake-server switch with the error prefix login must give and text the
  // browser's page must contain. The first two fail at the redirect; the others fail after the
  // browser was shown Pronto!, in the token or account requests.
  const Case cases[] = {
      {"a state that differs by one character",
       {{QStringLiteral("authorize"), QStringLiteral("wrong-state")}},
       QStringLiteral("Resposta de login inválida. Tente de novo."),
       QStringLiteral("Algo deu errado")},
      {"access refused in the browser",
       {{QStringLiteral("authorize"), QStringLiteral("denied")}},
       QStringLiteral("Login cancelado."),
       QStringLiteral("Nada foi conectado. Pode fechar esta aba.")},
      {"no refresh token",
       {{QStringLiteral("noRefreshToken"), true}},
       QStringLiteral("O Google não devolveu o acesso permanente. Tente de novo."),
       QStringLiteral("Pronto!")},
      {"the token endpoint down",
       {{QStringLiteral("faults"), QJsonArray{fault("POST /token", "status", 503)}}},
       QStringLiteral("HTTP 503: Erro simulado do servidor."),
       QStringLiteral("Pronto!")},
      {"the account request dropped",
       {{QStringLiteral("faults"), QJsonArray{fault("GET /drive/v3/about", "drop")}}},
       QStringLiteral("OFFLINE: "),
       QStringLiteral("Pronto!")},
  };
  for (const Case& c : cases) {
    // Reset between cases so one case's switch does not leak into the next.
    fake->reset();
    fake->faults(c.switches);
    Browser browser;
    const Result<AccountStatus> r = auth->login(browser.opener());
    browser.join();
    // startsWith because the dropped-connection text continues with the client's own reason.
    EXPECT_TRUE(r.error.startsWith(c.error)) << c.what << ": " << r.error.toStdString();
    EXPECT_TRUE(browser.page.contains(c.page)) << c.what;
    EXPECT_EQ(secrets->blob, before) << c.what;
  }
  // Without a client configuration nothing starts.
  QFile::remove(dir.filePath(QStringLiteral("google-oauth.json")));
  bool opened = false;
  EXPECT_EQ(auth->login([&](const QString&) { return opened = true, QString(); }).error,
            QStringLiteral("O cliente do Google ainda não foi configurado no Nuvra (ver docs/google-cloud.md)."));
  EXPECT_FALSE(opened);
  // configured turns false while the earlier stored account still reads as connected: the two
  // flags are independent.
  EXPECT_EQ(auth->status().toJsonText(),
            QStringLiteral(R"({"configured":false,"connected":true,"email":"velho@example.com","name":"Velho"})"));
}

TEST_F(GoogleTest, SignInWithoutAKeychainFailsAndKeepsTheTokenNowhere) {
  // The secret store refuses to save, as a missing keychain would.
  secrets->refuse = true;
  Browser browser;
  const Result<AccountStatus> r = auth->login(browser.opener());
  browser.join();
  EXPECT_EQ(r.error, QStringLiteral("Não foi possível guardar o login no chaveiro do sistema."));
  EXPECT_FALSE(r.error.contains(QLatin1String("renovacao")));
  // The folder holds only the client configuration: the refresh token was not written to a file in
  // the keychain's place.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("google-oauth.json")});
}

TEST_F(GoogleTest, CancelAndTheDeadlineEndAWaitingSignIn) {
  QElapsedTimer timer;
  // The canceller starts the timer just before cancel; afterCancel is how long login took to
  // return after it, which must stay under 400 ms.
  std::thread canceller([&] {
    QThread::msleep(400);
    timer.start();
    auth->cancel();
  });
  // The opener starts no browser, so only cancel can end this login.
  EXPECT_EQ(auth->login([](const QString&) { return QString(); }).error, QStringLiteral("Login cancelado."));
  const qint64 afterCancel = timer.elapsed();
  canceller.join();
  EXPECT_LT(afterCancel, 400);

  Timeouts shortWait;
  // A 300 ms login deadline with no browser answering ends in the timeout text.
  shortWait.loginMs = 300;
  EXPECT_EQ(makeAuth(shortWait)->login([](const QString&) { return QString(); }).error,
            QStringLiteral("O login demorou demais. Tente de novo."));
  // A non-empty opener return counts as the browser failing, and its text is appended to the
  // error.
  EXPECT_EQ(auth->login([](const QString&) { return QStringLiteral("sem navegador"); }).error,
            QStringLiteral("Não foi possível abrir o navegador: sem navegador"));
}

TEST_F(GoogleTest, A401IsRetriedOnceWithARenewedToken) {
  signIn();
  // One 401 on the file listing: the retry with a renewed token succeeds, and exactly one
  // refresh_token grant appears.
  fake->faults({{QStringLiteral("faults"), QJsonArray{fault("GET /drive/v3/files", "unauthorized")}}});
  ASSERT_TRUE(drive->list(QStringLiteral("trashed = false")).ok());
  int renewals = 0;
  for (const QJsonValue& q : fake->requests())
    renewals += q[QLatin1String("body")].toString().contains(QLatin1String("grant_type=refresh_token"));
  EXPECT_EQ(renewals, 1);

  // With this fault the retry also gets 401, and the HTTP 401 text comes back as the error.
  fake->faults({{QStringLiteral("faults"), QJsonArray{fault("GET /drive/v3/files", "unauthorized", 0, 2)}}});
  EXPECT_EQ(drive->list(QStringLiteral("trashed = false")).error,
            QStringLiteral("HTTP 401: Request had invalid authentication credentials."));

  // A refresh refused: the sign-in stays, every request says to connect again.
  fake->faults({{QStringLiteral("invalidGrant"), true}});
  // A new Auth has no cached access token, so its first call must refresh and meets the refused
  // grant; the stored sign-in is kept.
  const auto fresh = std::make_shared<Drive>(makeAuth());
  EXPECT_EQ(fresh->list(QStringLiteral("trashed = false")).error,
            QStringLiteral("AUTH: o acesso ao Google expirou. Conecte a conta de novo."));
  EXPECT_TRUE(secrets->blob);
}

TEST_F(GoogleTest, ATokenThatLivesLessThanTheMarginIsRenewedAtEveryCall) {
  // Tokens from the fake last 60 seconds, less than Auth's renewal margin, so each of the two
  // listings renews first: two grants.
  fake->faults({{QStringLiteral("expiresIn"), 60}});
  signIn();
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(drive->list(QStringLiteral("trashed = false")).ok());
  int renewals = 0;
  for (const QJsonValue& q : fake->requests())
    renewals += q[QLatin1String("body")].toString().contains(QLatin1String("grant_type=refresh_token"));
  EXPECT_EQ(renewals, 2);
}

TEST_F(GoogleTest, ListingReadsEveryPageInOrder) {
  signIn();
  // A root folder and five text files under it, each tagged with its sequence number in seq.
  const Result<QString> root =
      drive->createFolder(QStringLiteral("Nuvra"), {}, {{QStringLiteral("nuvra"), QStringLiteral("root")}});
  ASSERT_TRUE(root.ok()) << root.error.toStdString();
  std::vector<QString> ids;
  for (int i = 0; i < 5; ++i) {
    const Result<QString> id = drive->putText(
        QStringLiteral("alteracoes-d1-%1.json").arg(i), *root.value,
        {{QStringLiteral("nuvra"), QStringLiteral("chunk")}, {QStringLiteral("seq"), QString::number(i)}},
        QStringLiteral("conteúdo %1").arg(i));
    ASSERT_TRUE(id.ok()) << id.error.toStdString();
    ids.push_back(*id.value);
  }
  // The fake now pages by two while the client keeps asking for 1000, so five files take three
  // requests: 2, 2 and 1.
  fake->faults({{QStringLiteral("pageSize"), 2}});
  const Result<std::vector<DriveFile>> all =
      drive->list(Drive::listQuery(*root.value, {{QStringLiteral("nuvra"), QStringLiteral("chunk")}}));
  ASSERT_TRUE(all.ok()) << all.error.toStdString();
  ASSERT_EQ(all.value->size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ((*all.value)[i].id, ids[i]);
    EXPECT_EQ((*all.value)[i].appProperties.at(QStringLiteral("seq")), QString::number(i));
    // The size is the stored gzip length, which for these short texts exceeds 20 bytes.
    EXPECT_GT((*all.value)[i].size, 20u);
    EXPECT_FALSE((*all.value)[i].modifiedTime.isEmpty());
  }
  int pages = 0;
  for (const QJsonValue& q : fake->requests()) {
    if (q[QLatin1String("method")].toString() != QLatin1String("GET") ||
        q[QLatin1String("path")].toString() != QLatin1String("/drive/v3/files"))
      continue;
    const QJsonObject query = q[QLatin1String("query")].toObject();
    EXPECT_EQ(query.value(QLatin1String("pageSize")).toString(), QStringLiteral("1000"));
    EXPECT_EQ(query.value(QLatin1String("spaces")).toString(), QStringLiteral("drive"));
    EXPECT_EQ(query.value(QLatin1String("fields")).toString(),
              QStringLiteral("nextPageToken,files(id,name,size,appProperties,modifiedTime)"));
    // Only the first request goes without pageToken.
    EXPECT_EQ(query.contains(QLatin1String("pageToken")), pages > 0);
    ++pages;
  }
  EXPECT_EQ(pages, 3);
  // A folder has no size.
  const Result<std::vector<DriveFile>> roots =
      drive->list(Drive::listQuery({}, {{QStringLiteral("nuvra"), QStringLiteral("root")}}));
  // The root folder has no size field, so it lists with size 0.
  ASSERT_EQ(roots.value->size(), 1u);
  EXPECT_EQ(roots.value->front().size, 0u);
  EXPECT_EQ(roots.value->front().name, QStringLiteral("Nuvra"));
}

TEST_F(GoogleTest, TextDocumentsGoUpCompressedAndComeBackAsText) {
  signIn();
  const Props props{{QStringLiteral("nuvra"), QStringLiteral("snap")}};
  const QString text = QStringLiteral(R"({"v":1,"entries":[["tasks","t1","title",5,"Revisão final"]]})");
  // Two uploads with the same name and parent make two files with different ids: without a fileId
  // putText always creates a new one.
  const Result<QString> a = drive->putText(QStringLiteral("snapshot.json"), QStringLiteral("pasta"), props, text);
  const Result<QString> b = drive->putText(QStringLiteral("snapshot.json"), QStringLiteral("pasta"), props, text);
  ASSERT_TRUE(a.ok() && b.ok()) << a.error.toStdString();
  EXPECT_NE(*a.value, *b.value);
  QJsonObject stored = fake->file(*a.value);
  // The fake keeps content base64-encoded; decoded it equals the gzip of the UTF-8 text.
  EXPECT_EQ(QByteArray::fromBase64(stored[QLatin1String("content")].toString().toLatin1()),
            detail::gzip(text.toUtf8()));
  EXPECT_EQ(stored[QLatin1String("mimeType")].toString(), QStringLiteral("application/gzip"));
  EXPECT_EQ(stored[QLatin1String("parents")].toArray(), QJsonArray{QStringLiteral("pasta")});
  EXPECT_EQ(drive->getText(*a.value).value, text);

  // Replacing the content keeps the file's id, name and properties.
  const Result<QString> again =
      drive->putText(QStringLiteral("outro.json"), QStringLiteral("outra"), {}, QStringLiteral("novo"), *a.value);
  EXPECT_EQ(again.value, a.value);
  stored = fake->file(*a.value);
  EXPECT_EQ(stored[QLatin1String("name")].toString(), QStringLiteral("snapshot.json"));
  EXPECT_EQ(stored[QLatin1String("appProperties")].toObject(),
            (QJsonObject{{QStringLiteral("nuvra"), QStringLiteral("snap")}}));
  EXPECT_EQ(drive->getText(*a.value).value, QStringLiteral("novo"));

  // Properties merge into the file's own.
  EXPECT_EQ(drive->setProps(*a.value, {{QStringLiteral("at"), QStringLiteral("99")}}), QString());
  EXPECT_EQ(
      fake->file(*a.value)[QLatin1String("appProperties")].toObject(),
      (QJsonObject{{QStringLiteral("nuvra"), QStringLiteral("snap")}, {QStringLiteral("at"), QStringLiteral("99")}}));
  // An unknown id is an HTTP 404 error here; only remove treats 404 as done.
  EXPECT_TRUE(drive->setProps(QStringLiteral("nenhum"), {}).startsWith(QLatin1String("HTTP 404: ")));
}

TEST_F(GoogleTest, RemovingTrashesOrDeletesAndAGoneFileIsNoError) {
  signIn();
  const QString a = *drive->putText(QStringLiteral("a"), QStringLiteral("p"), {}, QStringLiteral("a")).value;
  const QString b = *drive->putText(QStringLiteral("b"), QStringLiteral("p"), {}, QStringLiteral("b")).value;
  // Trashing sets trashed on the file; a listing that excludes trashed files then finds only b.
  EXPECT_EQ(drive->remove(a, true), QString());
  EXPECT_TRUE(fake->file(a)[QLatin1String("trashed")].toBool());
  EXPECT_EQ(drive->list(QStringLiteral("trashed = false")).value->size(), 1u);
  EXPECT_EQ(drive->remove(b, false), QString());
  EXPECT_TRUE(fake->file(b).isEmpty());
  // Deleting b a second time and trashing an id that never existed both meet a 404, which remove
  // reports as success.
  EXPECT_EQ(drive->remove(b, false), QString());
  EXPECT_EQ(drive->remove(QStringLiteral("nunca-existiu"), true), QString());
  fake->faults({{QStringLiteral("faults"), QJsonArray{fault("DELETE /drive/v3/files", "status", 403)}}});
  // Other statuses still fail: a 403 on DELETE comes back as its HTTP text.
  EXPECT_EQ(drive->remove(a, false), QStringLiteral("HTTP 403: Erro simulado do servidor."));
}

TEST_F(GoogleTest, AttachmentsAreUploadedAndDownloadedWhole) {
  signIn();
  // Over three MiB with an odd tail of 17 bytes, filled by a formula so any lost or reordered
  // stretch changes the content.
  QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
  for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919) >> 3);
  attach(QStringLiteral("tasks/t1/foto.png"), bytes);
  const Result<QString> id = drive->uploadFile(QStringLiteral("tasks/t1/foto.png"), QStringLiteral("arquivos"),
                                               {{QStringLiteral("nuvra"), QStringLiteral("file")}});
  ASSERT_TRUE(id.ok()) << id.error.toStdString();
  const QJsonObject stored = fake->file(*id.value);
  EXPECT_EQ(stored[QLatin1String("name")].toString(), QStringLiteral("foto.png"));
  EXPECT_EQ(QByteArray::fromBase64(stored[QLatin1String("content")].toString().toLatin1()), bytes);
  // The resumable start announces the exact length; the PUT that carries the content goes without
  // an Authorization header.
  for (const QJsonValue& q : fake->requests()) {
    if (q[QLatin1String("path")].toString() != QLatin1String("/upload/drive/v3/files")) continue;
    if (q[QLatin1String("method")].toString() == QLatin1String("POST")) {
      EXPECT_EQ(q[QLatin1String("uploadLength")].toString(), QString::number(bytes.size()));
      EXPECT_EQ(q[QLatin1String("query")][QLatin1String("uploadType")].toString(), QStringLiteral("resumable"));
    } else {
      // The session address is the credential: the content goes without the token.
      EXPECT_TRUE(q[QLatin1String("authorization")].isNull());
    }
  }

  // Downloaded over an older copy, through a partial file that is gone afterwards.
  attach(QStringLiteral("notas/n1/foto.png"), "velho");
  // An older copy already sits at the target and must be replaced by the full download.
  const Result<std::uint64_t> n = drive->downloadFile(*id.value, QStringLiteral("notas/n1/foto.png"));
  ASSERT_TRUE(n.ok()) << n.error.toStdString();
  EXPECT_EQ(*n.value, std::uint64_t(bytes.size()));
  EXPECT_EQ(attached(QStringLiteral("notas/n1/foto.png")), bytes);
  // A target whose folders do not exist yet; downloadFile creates them.
  const Result<std::uint64_t> fresh = drive->downloadFile(*id.value, QStringLiteral("novas/pastas/foto.png"));
  EXPECT_TRUE(fresh.ok()) << fresh.error.toStdString();
  // No .nuvra-part file is left anywhere after either download.
  EXPECT_EQ(partialFiles(), QStringList());
}

TEST_F(GoogleTest, AFailedDownloadLeavesTheOldFileAndNoPartialFile) {
  signIn();
  const QString id =
      *drive->putText(QStringLiteral("x"), QStringLiteral("p"), {}, QString(5000, QLatin1Char('z'))).value;
  attach(QStringLiteral("tasks/t1/doc.pdf"), "versão antiga");
  struct Case {
    const char* what;
    QJsonObject fault;
    QString error;  // a prefix
  };
  // Each case breaks the download a different way; the old doc.pdf must survive and no partial
  // file remain.
  const Case cases[] = {
      {"body cut short", fault("GET /drive/v3/files", "cut"), QStringLiteral("OFFLINE: o download veio incompleto.")},
      {"forbidden", fault("GET /drive/v3/files", "status", 403),
       QStringLiteral("HTTP 403: Erro simulado do servidor.")},
      {"server error", fault("GET /drive/v3/files", "status", 500), QStringLiteral("HTTP 500: ")},
      {"connection dropped", fault("GET /drive/v3/files", "drop"), QStringLiteral("OFFLINE: ")},
  };
  for (const Case& c : cases) {
    fake->faults({{QStringLiteral("faults"), QJsonArray{c.fault}}});
    const Result<std::uint64_t> r = drive->downloadFile(id, QStringLiteral("tasks/t1/doc.pdf"));
    EXPECT_TRUE(r.error.startsWith(c.error)) << c.what << ": " << r.error.toStdString();
    EXPECT_EQ(attached(QStringLiteral("tasks/t1/doc.pdf")), QStringLiteral("versão antiga").toUtf8()) << c.what;
    EXPECT_EQ(partialFiles(), QStringList()) << c.what;
  }
  // A path escaping anexos is refused before any request, and nothing is written at the escaped
  // location.
  EXPECT_EQ(drive->downloadFile(id, QStringLiteral("../fora.txt")).error, QStringLiteral("Caminho de anexo inválido."));
  EXPECT_EQ(drive->uploadFile(QStringLiteral("tasks/t1/nao-existe.png"), QStringLiteral("p"), {}).error,
            QStringLiteral("O arquivo não está neste PC."));
  // An absolute path is refused by the path rule, not read from the disk.
  EXPECT_EQ(drive->uploadFile(QStringLiteral("/etc/passwd"), QStringLiteral("p"), {}).error,
            QStringLiteral("Caminho de anexo inválido."));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("fora.txt"))));
}

TEST_F(GoogleTest, NetworkFailuresAreClassedForTheSyncEngine) {
  signIn();
  Timeouts quick;
  // A one-second I/O timeout so the slow fault ends as OFFLINE quickly.
  quick.ioSeconds = 1;
  const auto impatient = std::make_shared<Drive>(makeAuth(quick));
  struct Case {
    const char* what;
    QJsonObject fault;
    QString error;  // a prefix
  };
  // Timeouts and dropped connections must both be OFFLINE, while a real HTTP error keeps its
  // status text, so the two kinds can be told apart.
  const Case cases[] = {
      {"no answer in time", fault("GET /drive/v3/files", "slow"), QStringLiteral("OFFLINE: ")},
      {"connection closed", fault("GET /drive/v3/files", "drop"), QStringLiteral("OFFLINE: ")},
      {"quota", fault("GET /drive/v3/files", "status", 403), QStringLiteral("HTTP 403: Erro simulado do servidor.")},
  };
  for (const Case& c : cases) {
    fake->faults({{QStringLiteral("faults"), QJsonArray{c.fault}}});
    const Result<std::vector<DriveFile>> r = impatient->list(QStringLiteral("trashed = false"));
    EXPECT_TRUE(r.error.startsWith(c.error)) << c.what << ": " << r.error.toStdString();
  }
  // Nothing listening at all.
  Config nowhere;
  nowhere.dataDir = dir.path();
  // Port 1 on loopback, where nothing listens: the token request cannot connect at all.
  nowhere.endpoints = Endpoints::at(QStringLiteral("http://127.0.0.1:1"));
  // A fresh Auth has no cached token, so even accessToken(false) contacts the token endpoint and
  // fails as OFFLINE.
  const Result<QString> token = std::make_shared<Auth>(nowhere, secrets)->accessToken(false);
  EXPECT_TRUE(token.error.startsWith(QLatin1String("OFFLINE: "))) << token.error.toStdString();
}
