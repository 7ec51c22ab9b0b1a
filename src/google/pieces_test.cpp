// The pure pieces: the compressed text format, error texts, token lifetimes, PKCE values,
// the client configuration's sources and the list query.
#include "google.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "test_support.h"

using namespace nuvra::google;

namespace {

// Turns hex text into bytes, so expected outputs can be written as hex.
QByteArray unhex(const char* hex) { return QByteArray::fromHex(hex); }

}  // namespace

// Pins detail::gzip's exact output against an independent writer, so any change to the level,
// window or header fields shows up here. Empty input still gets the fixed ten-byte header and
// reads back as an empty string.
TEST(Gzip, WritesTheSameBytesAsEveryOtherWriterWithTimeZeroAndSystemByte255) {
  const QByteArray text = QStringLiteral(R"({"v":1,"dev":"ação","entries":[]})").toUtf8();
  // Python's gzip at level 6 with mtime 0 over the same zlib, its system byte set to 255.
  const QByteArray expected = unhex(
      "1f8b08000000000000ffab562a53b232d4514a4905d24a8987971f5e9cafa4a3949a575294995aac64151d5b0b007153b33c23000000");
  EXPECT_EQ(detail::gzip(text).toHex(), expected.toHex());
  const QByteArray empty = detail::gzip({});
  EXPECT_EQ(empty.left(10).toHex(), QByteArray("1f8b08000000000000ff"));
  EXPECT_EQ(detail::readDocument(empty).value, QString());
}

// Each case either reads to the given text or fails with an error that starts with the given
// prefix.
TEST(Gzip, ReadsCompressedAndPlainDocumentsAndRefusesBrokenOnes) {
  const QString text = QStringLiteral("{\"entries\":[[\"tasks\",\"t1\",\"title\",1,\"Revisão\"]]}");
  const QByteArray packed = detail::gzip(text.toUtf8());
  struct Case {
    const char* what;
    QByteArray body;
    QString text;   // when it reads
    QString error;  // when it does not (a prefix)
  };
  // The cut-short case drops the last 12 bytes, taking the 8-byte gzip trailer and some compressed
  // data, so inflate runs out of input before the stream's end. The 300000-byte case spans several
  // 64 KiB output slices.
  const Case cases[] = {
      {"compressed", packed, text, {}},
      {"plain, from an older writer", text.toUtf8(), text, {}},
      {"a large document", detail::gzip(QByteArray(300000, 'a')), QString(300000, QLatin1Char('a')), {}},
      {"cut short", packed.left(packed.size() - 12), {}, QStringLiteral("Arquivo de sincronização corrompido: ")},
      {"gzip magic, then garbage",
       QByteArray("\x1f\x8b\x08\x00garbage garbage"),
       {},
       QStringLiteral("Arquivo de sincronização corrompido: ")},
      {"not UTF-8", QByteArray("{\"a\":\"\xff\xfe\"}"), {}, QStringLiteral("Arquivo de sincronização corrompido.")},
  };
  // ok() is asserted only for the failing cases; the reading cases are checked through their value
  // alone.
  for (const Case& c : cases) {
    const Result<QString> r = detail::readDocument(c.body);
    if (c.error.isEmpty()) {
      EXPECT_EQ(r.value, c.text) << c.what;
    } else {
      EXPECT_FALSE(r.ok()) << c.what;
      EXPECT_TRUE(r.error.startsWith(c.error)) << c.what << ": " << r.error.toStdString();
    }
  }
}

// Each case exercises one branch of httpErrorText's order of preference, from a nested message
// down to the raw body.
TEST(GoogleErrors, TakeTheMessageInGooglesOrderOfPreference) {
  struct Case {
    int status;
    QByteArray body;
    QString text;
  };
  // The 404 body has an error object without a message, so the whole JSON is shown. The 500 case
  // shows the cut to 200 characters, and an empty body leaves only the prefix.
  const Case cases[] = {
      {403, R"({"error":{"code":403,"message":"The user has exceeded their Drive storage quota"}})",
       QStringLiteral("HTTP 403: The user has exceeded their Drive storage quota")},
      {400, R"({"error":"invalid_grant","error_description":"Bad Request"})", QStringLiteral("HTTP 400: Bad Request")},
      {401, R"({"error":"invalid_client"})", QStringLiteral("HTTP 401: invalid_client")},
      {404, R"({"error":{"code":404}})", QStringLiteral("HTTP 404: {\"error\":{\"code\":404}}")},
      {502, "<html>Bad Gateway</html>", QStringLiteral("HTTP 502: <html>Bad Gateway</html>")},
      {500, QByteArray(300, 'x'), QStringLiteral("HTTP 500: ") + QString(200, QLatin1Char('x'))},
      {503, {}, QStringLiteral("HTTP 503: ")},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::httpErrorText(c.status, c.body), c.text) << c.body.toStdString();
}

// The cases cover the 120-second subtraction and its floor at zero (60 and 120 both give 0). They
// also cover each input that falls back to 3480: missing, string, negative and fractional.
TEST(AccessTokens, LifetimeKeepsATwoMinuteMargin) {
  struct Case {
    const char* answer;
    qint64 seconds;
  };
  const Case cases[] = {
      {R"({"expires_in":3599})", 3479},   {R"({"expires_in":60})", 0},
      {R"({"expires_in":120})", 0},       {R"({})", 3480},
      {R"({"expires_in":"3599"})", 3480}, {R"({"expires_in":-5})", 3480},
      {R"({"expires_in":1.5})", 3480},
  };
  for (const Case& c : cases)
    EXPECT_EQ(detail::tokenLifetime(QJsonDocument::fromJson(c.answer).object()), c.seconds) << c.answer;
}

TEST(Pkce, VerifierChallengeAndStateHaveTheirSizesAndAlphabet) {
  // The example of the PKCE standard.
  EXPECT_EQ(detail::challengeOf(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
  // The base64url alphabet: any '+', '/' or '=' would mean the wrong encoding or leftover padding.
  const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]+$"));
  const QString v1 = detail::makeVerifier(), v2 = detail::makeVerifier();
  // 48 random bytes encode to 64 characters, 16 to 22 and a SHA-256 digest to 43; two draws that
  // differ show the bytes are not fixed.
  EXPECT_EQ(v1.size(), 64);
  EXPECT_TRUE(alphabet.match(v1).hasMatch()) << v1.toStdString();
  EXPECT_NE(v1, v2);
  EXPECT_EQ(detail::challengeOf(v1).size(), 43);
  const QString s = detail::makeState();
  EXPECT_EQ(s.size(), 22);
  EXPECT_TRUE(alphabet.match(s).hasMatch());
  EXPECT_NE(s, detail::makeState());
}

// loadClient reads google-oauth.json from the given folder, else the built-in JSON. The cases show
// that the id is trimmed, that a blank id or a non-JSON file gives way to the built-in one, and
// that the nested "installed" form is accepted.
TEST(ClientConfiguration, TheFileWinsWhenUsableElseTheBuiltInOne) {
  QTemporaryDir dir;
  const QByteArray builtIn = R"({"client_id":"embutido","client_secret":"s0","api_key":"k"})";
  struct Case {
    const char* what;
    std::optional<QByteArray> file;
    QByteArray builtIn;
    std::optional<QString> id;
  };
  const Case cases[] = {
      {"a usable file", QByteArray(R"({"client_id":" meu-id ","client_secret":"s1","outro":1})"), builtIn,
       QStringLiteral("meu-id")},
      {"a blank client_id", QByteArray(R"({"client_id":"  ","client_secret":"s1"})"), builtIn,
       QStringLiteral("embutido")},
      {"a file that is not JSON", QByteArray("client_id=x"), builtIn, QStringLiteral("embutido")},
      {"no file", std::nullopt, builtIn, QStringLiteral("embutido")},
      {"neither", std::nullopt, {}, std::nullopt},
      {"a client_id that is not text", QByteArray(R"({"client_id":5})"), {}, std::nullopt},
      {"the file as the console downloads it",
       QByteArray(R"({"installed":{"client_id":"baixado","client_secret":"s2"}})"),
       {},
       QStringLiteral("baixado")},
  };
  const QString path = dir.filePath(QStringLiteral("google-oauth.json"));
  for (const Case& c : cases) {
    // Each case starts with no file, so one case's file never leaks into the next.
    QFile::remove(path);
    if (c.file) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(*c.file);
    }
    // Compared as an optional text, so both a missing client and a wrong id fail with the case's
    // name.
    const std::optional<Client> client = loadClient(dir.path(), c.builtIn);
    EXPECT_EQ(client ? std::optional<QString>(client->id) : std::nullopt, c.id) << c.what;
  }
}

// listQuery always starts with trashed = false. It adds the parent clause only for a non-empty
// parent and one appProperties clause per pair; inside values a quote becomes \' and a backslash
// \\.
TEST(DriveQueries, JoinTermsAndEscapeQuotesAndBackslashes) {
  EXPECT_EQ(Drive::listQuery({}, {{QStringLiteral("nuvra"), QStringLiteral("root")}}),
            QStringLiteral("trashed = false and appProperties has { key='nuvra' and value='root' }"));
  EXPECT_EQ(Drive::listQuery(QStringLiteral("p1"), {{QStringLiteral("dev"), QStringLiteral("it's a\\b")},
                                                    {QStringLiteral("nuvra"), QStringLiteral("chunk")}}),
            QStringLiteral("trashed = false and 'p1' in parents and appProperties has { key='dev' and value='it\\'s "
                           "a\\\\b' } and appProperties has { key='nuvra' and value='chunk' }"));
  EXPECT_EQ(Drive::listQuery(QStringLiteral("p1"), {}), QStringLiteral("trashed = false and 'p1' in parents"));
}

// Two calls for one target, and a call for a sibling name, must all differ while staying in the
// target's folder with the .nuvra-part suffix.
TEST(PartialDownloads, SitBesideTheTargetUnderANameOfTheirOwn) {
  const QString target = QStringLiteral("/dados/anexos/tasks/t1/foto.png");
  const QString a = detail::partialPathFor(target), b = detail::partialPathFor(target);
  const QString other = detail::partialPathFor(QStringLiteral("/dados/anexos/tasks/t1/foto.jpg"));
  for (const QString& p : {a, b, other}) {
    EXPECT_TRUE(p.endsWith(QLatin1String(".nuvra-part"))) << p.toStdString();
    EXPECT_EQ(QFileInfo(p).path(), QStringLiteral("/dados/anexos/tasks/t1"));
  }
  EXPECT_NE(a, b);
  EXPECT_NE(a, other);
}
