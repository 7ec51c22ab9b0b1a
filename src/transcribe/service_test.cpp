// The commands end to end: the real whisper-cli built with the app, on models made by
// tests/support/make_whisper_model.py, and downloads from tests/support/model_server.mjs on
// loopback. A shell script stands in for the engine only where the real one cannot be made
// to fail on the graphics card and succeed on the processor.
#include "transcribe.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <mutex>

// Readable failure messages for JSON values.
inline void PrintTo(const QJsonValue& v, std::ostream* os) {
  *os << QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}
// The object and array overloads reuse the value printer, which wraps the value in a one-element
// array because QJsonDocument can only serialise an array or an object, so a failed EXPECT_EQ on
// JSON prints compact text instead of bytes.
inline void PrintTo(const QJsonObject& o, std::ostream* os) { PrintTo(QJsonValue(o), os); }
inline void PrintTo(const QJsonArray& a, std::ostream* os) { PrintTo(QJsonValue(a), os); }

namespace nuvra::transcribe {
namespace {

using bridge::CommandResult;
using test::waitUntil;

// Both paths come from the build: the support scripts folder, and the engine binary whose folder
// registerWith uses as the default engineDir.
const QString kSupport = QStringLiteral(NUVRA_TEST_SUPPORT_DIR);
const QString kEngine = QStringLiteral(NUVRA_WHISPER_ENGINE);

// The test models, made by the generator into the build folder and kept there while the
// generator stays the same: CTest runs every test in a process of its own.
struct Fixtures {
  QString dir = QStringLiteral(NUVRA_TEST_MODELS_DIR);
  QString path(const QString& name) const { return QDir(dir).filePath(name); }
};
// Created in SetUpTestSuite and deleted in TearDownTestSuite, so it is null outside a running
// suite and shared by every test of it.
Fixtures* fixtures = nullptr;

// The model is kept when the file exists and is no older than the generator script, so editing the
// script makes the next run rebuild every model. Any other outcome (a run past 120 s, a crash, a
// nonzero exit or a failed rename) answers false.
bool makeModel(const QString& out, const QStringList& extra) {
  const QString script = kSupport + "/make_whisper_model.py";
  const QFileInfo made(out);
  if (made.exists() && made.lastModified() >= QFileInfo(script).lastModified()) return true;
  QDir().mkpath(made.path());
  // Written aside and moved into place: two test processes may make the same model at once.
  const QString aside = out + "." + QString::number(QCoreApplication::applicationPid());
  QProcess p;
  p.start("python3", QStringList{script, aside} + extra);
  const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  // std::rename inside one folder puts the finished file under its final name in one step, so a
  // concurrent reader sees either no model or a whole one.
  return ok && std::rename(aside.toLocal8Bit().constData(), out.toLocal8Bit().constData()) == 0;
}

// 16 kHz mono 16-bit PCM: a tone with a little noise.
QByteArray wav(double seconds) {
  const int rate = 16000;
  // The count truncates toward zero: wav(3) gives 48000 samples and 96000 data bytes, and wav(0)
  // gives a 44-byte header with no samples, which the empty-audio fault case relies on.
  const quint32 samples = quint32(seconds * rate);
  QByteArray data(int(samples * 2), '\0');
  // A fixed seed makes every call with the same length return identical bytes, so a test can
  // compare a file on disk with a fresh wav(1).
  quint32 seed = 1;
  for (quint32 i = 0; i < samples; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The sine stays within ±8000 and the noise term within -2000..1999, so the sum never leaves
    // the qint16 range.
    const qint16 v = qint16(8000 * std::sin(i * 0.05) + int((seed >> 16) % 4000) - 2000);
    qToLittleEndian(v, data.data() + 2 * i);
  }
  QByteArray h = "RIFF";
  auto u32 = [&](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    h.append(b, 4);
  };
  auto u16 = [&](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    h.append(b, 2);
  };
  // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus the
  // data, e.g. 32036 for wav(1) with 32000 data bytes.
  u32(36 + data.size());
  h += "WAVEfmt ";
  // A 16-byte fmt chunk: format 1 (PCM), one channel, the sample rate, a byte rate of rate*2 =
  // 32000, a block size of 2 and 16 bits per sample.
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  h += "data";
  u32(data.size());
  return h + data;
}

// ASSERT_TRUE needs a void function; a failed open returns from this helper only, and the calling
// test goes on to fail on the missing file.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(bytes);
}

// A file that cannot be opened reads as an empty array, so comparisons with missing files fail on
// content rather than throwing.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// This process's children still alive (or not yet reaped), by /proc.
int childCount() {
  // Counts processes whose parent id equals ours; zombies still have a stat entry, so a child that
  // was not reaped still counts.
  int n = 0;
  const QString self = QString::number(::getpid());
  for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
    const QByteArray stat = readFile("/proc/" + pid + "/stat");
    // The command name sits in parentheses and may itself hold spaces or ')', so the fields are
    // taken after the last ')': field 0 is the state and field 1 the parent id. Non-process
    // entries of /proc have no stat and are skipped here.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) continue;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() > 1 && fields[1] == self.toLatin1()) ++n;
  }
  return n;
}

// One event as the "main" sink received it, with the payload kept as an object.
struct Event {
  QString name;
  QJsonObject payload;
};

class TranscribeTest : public ::testing::Test {
 protected:
  // Each model is made once per test process, reusing a file that is still current. The options
  // decide what each one does in the tests: fala yields " fala", credito yields a line that
  // matches the transcript filter, and truncado makes the engine fail to load it.
  static void SetUpTestSuite() {
    fixtures = new Fixtures;
    ASSERT_TRUE(makeModel(fixtures->path("fala.bin"), {"--token", " fala"}));
    ASSERT_TRUE(makeModel(fixtures->path("credito.bin"), {"--token", " Legendas pela comunidade Amara.org"}));
    // A tab and the first byte of "ç" alone: the engine writes both raw into its JSON.
    ASSERT_TRUE(makeModel(fixtures->path("cru.bin"), {"--token-hex", "09c3"}));
    ASSERT_TRUE(makeModel(fixtures->path("truncado.bin"), {"--truncate", "1000000"}));
    ASSERT_TRUE(makeModel(fixtures->path("tagarela.bin"), {"--babble"}));
  }
  static void TearDownTestSuite() {
    delete fixtures;
    fixtures = nullptr;
  }

  // Each test gets its own temporary folder as the app's data folder. The sink takes events
  // addressed to "main", the target that call() dispatches with; it may run on job threads, hence
  // the lock.
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    dataDir_ = QDir(tmp_.path()).filePath("dados");
    QDir().mkpath(dataDir_);
    events_.addSink("main", &context_, [this](const QString& name, const QJsonValue& payload) {
      std::lock_guard lock(mutex_);
      received_.push_back({name, payload.toObject()});
    });
  }

  void TearDown() override {
    // Every job and download must have ended: their threads hold the hub.
    EXPECT_TRUE(waitUntil([&] { return childCount() == serverRunning(); }, 10000));
    // Closing the server's input and waiting up to 5 s ends the test's use of it before the
    // QProcess is destroyed with the fixture.
    if (server_) {
      server_->closeWriteChannel();
      server_->waitForFinished(5000);
    }
  }

  int serverRunning() const { return server_ && server_->state() != QProcess::NotRunning ? 1 : 0; }

  // Registers the commands with the real engine (or `engineDir`) and the hub at `hub`.
  void registerWith(const QString& engineDir = QFileInfo(kEngine).path(), const QString& hub = "http://127.0.0.1:9") {
    // Cores are fixed at 6; the shell-script engine test expects "-t 3" from this. The filter
    // "amara.org" matches the credito model's text. The default hub is an address no test serves,
    // so only tests that start the server can download.
    Config c;
    c.dataDir = dataDir_;
    c.engineDir = engineDir;
    c.hubUrl = hub;
    c.transcriptFilter = "amara.org";
    c.cores = [] { return 6; };
    registerCommands(registry_, events_, c);
  }

  CommandResult call(const QString& name, const QJsonObject& args = {}) {
    std::optional<CommandResult> result;
    // The reply may arrive later from another thread; waitUntil polls for up to 10 s, and a
    // missing reply becomes the failure "sem resposta" instead of an empty optional.
    registry_.dispatch(name, args, {"main"}, &context_, [&](const CommandResult& r) { result = r; });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 10000)) << name.toStdString();
    return result.value_or(CommandResult::fail("sem resposta"));
  }

  // Copies the matching events under the lock, so callers can iterate while the sink keeps
  // appending.
  std::vector<Event> events(const QString& name) {
    std::lock_guard lock(mutex_);
    std::vector<Event> out;
    for (const Event& e : received_)
      if (e.name == name) out.push_back(e);
    return out;
  }

  // The final event of a job or download.
  QJsonObject waitDone(const QString& event, const QString& key, const QString& id, int timeoutMs = 60000) {
    // Download progress events carry the same id as the final one, so for "whisper-download" only
    // an event with done true counts; for other events the first with a matching id is taken. A
    // timeout records a failure and answers an empty object.
    QJsonObject done;
    const bool found = waitUntil(
        [&] {
          for (const Event& e : events(event))
            if (e.payload.value(key).toString() == id &&
                (event != "whisper-download" || e.payload.value("done").toBool())) {
              done = e.payload;
              return true;
            }
          return false;
        },
        timeoutMs);
    EXPECT_TRUE(found) << event.toStdString() << " " << id.toStdString();
    return done;
  }

  QJsonObject transcribe(const QString& jobId, const QString& rel, const QString& model = "base",
                         const QString& lang = "pt") {
    // whisper_transcribe reads its parameters from an inner "args" object, unlike the download and
    // removal commands, which take "id" at the top level.
    return QJsonObject{{"args", QJsonObject{{"jobId", jobId}, {"rel", rel}, {"model", model}, {"lang", lang}}}};
  }

  QString modelsDir() const { return QDir(dataDir_).filePath("whisper/modelos"); }
  QString workDir() const { return QDir(dataDir_).filePath("whisper/tmp"); }
  // QFile::copy does not overwrite an existing file, so the old model is removed first, which lets
  // a test swap the model behind an id.
  void installModel(const QString& fixture, const QString& file = "ggml-base.bin") {
    QDir().mkpath(modelsDir());
    QFile::remove(QDir(modelsDir()).filePath(file));
    ASSERT_TRUE(QFile::copy(fixtures->path(fixture), QDir(modelsDir()).filePath(file)));
  }
  // The audio goes under "anexos", and `rel` is relative to it; the engine receives the path
  // dataDir/anexos/rel.
  void addAudio(const QString& rel, const QByteArray& bytes) { writeFile(dataDir_ + "/anexos/" + rel, bytes); }

  // Starts the loopback hub serving `folder`; answers its address.
  QString startServer(const QString& folder) {
    // The server reports its port as a "port N" line on its output; everything read is kept in
    // serverOutput_, so requests() later parses the same text.
    server_ = std::make_unique<QProcess>();
    server_->start("node", {kSupport + "/model_server.mjs", folder});
    EXPECT_TRUE(server_->waitForStarted(10000));
    QString port;
    EXPECT_TRUE(waitUntil(
        [&] {
          serverOutput_ += server_->readAllStandardOutput();
          const qsizetype at = serverOutput_.indexOf("port ");
          const qsizetype nl = serverOutput_.indexOf('\n', at);
          if (at < 0 || nl < 0) return false;
          // "port " is 5 characters, so the port runs from at+5 up to the newline: "port 41234\n"
          // gives "41234".
          port = QString::fromLatin1(serverOutput_.mid(at + 5, nl - at - 5));
          return true;
        },
        10000));
    return "http://127.0.0.1:" + port;
  }
  // Re-parses the whole accumulated output each time, so each call answers every request seen so
  // far, in order, as the path after "GET ".
  QStringList requests() {
    serverOutput_ += server_->readAllStandardOutput();
    QStringList out;
    for (const QByteArray& line : serverOutput_.split('\n'))
      if (line.startsWith("GET ")) out << QString::fromUtf8(line.mid(4));
    return out;
  }

  QTemporaryDir tmp_;
  QString dataDir_;
  bridge::CommandRegistry registry_;
  bridge::EventHub events_;
  QObject context_;
  std::mutex mutex_;
  std::vector<Event> received_;
  std::unique_ptr<QProcess> server_;
  QByteArray serverOutput_;
};

// A value that is not an array gives an empty list.
QStringList texts(const QJsonValue& segments) {
  QStringList out;
  for (const QJsonValue& s : segments.toArray()) out << s.toObject().value("text").toString();
  return out;
}

// ----- info, removal, the checks before a job -----

TEST_F(TranscribeTest, InfoReportsModelsVadEngineAndHardware) {
  // The catalogue has four models in a fixed order; a model not installed reports its catalogue
  // size.
  registerWith();
  CommandResult r = call("whisper_info");
  ASSERT_TRUE(r.isOk()) << r.error().toStdString();
  QJsonObject info = r.value().toObject();
  EXPECT_TRUE(info.value("available").toBool());
  EXPECT_FALSE(info.value("vad").toBool());
  EXPECT_EQ(info.value("modelsDir").toString(), modelsDir());
  EXPECT_TRUE(QFileInfo(modelsDir()).isDir());  // made when first asked for
  const QJsonArray list = info.value("models").toArray();
  ASSERT_EQ(list.size(), 4);
  EXPECT_EQ(list[2].toObject(), (QJsonObject{{"id", "turbo-q5"}, {"installed", false}, {"size", 574041195}}));
  const QJsonObject hw = info.value("hardware").toObject();
  for (const char* key : {"gpu", "vramMb", "vulkan", "ramMb", "cores"}) EXPECT_TRUE(hw.contains(key)) << key;
  EXPECT_GT(hw.value("ramMb").toInt(), 0);
  EXPECT_GT(hw.value("cores").toInt(), 0);

  // An installed model reports the size of its own file, 8 bytes here, not the catalogue size.
  writeFile(QDir(modelsDir()).filePath("ggml-small.bin"), "lmgg1234");
  writeFile(QDir(modelsDir()).filePath("ggml-silero-v5.1.2.bin"), "lmgg");
  // A partial download file does not make "base" count as installed.
  writeFile(QDir(modelsDir()).filePath("ggml-base.nuvra-part"), "lmgg");  // half a download
  info = call("whisper_info").value().toObject();
  // The presence of the VAD model file alone turns "vad" on.
  EXPECT_TRUE(info.value("vad").toBool());
  EXPECT_EQ(info.value("models").toArray()[0].toObject(),
            (QJsonObject{{"id", "base"}, {"installed", false}, {"size", 147951465}}));
  EXPECT_EQ(info.value("models").toArray()[1].toObject(),
            (QJsonObject{{"id", "small"}, {"installed", true}, {"size", 8}}));
}

TEST_F(TranscribeTest, EngineMissingIsReportedNotAnError) {
  // The temporary root has no engine in it: info still succeeds with "available" false, and only a
  // job reports the missing engine as an error.
  registerWith(tmp_.path());
  EXPECT_FALSE(call("whisper_info").value().toObject().value("available").toBool());
  installModel("fala.bin");
  addAudio("notas/n1/reuniao.wav", wav(1));
  const CommandResult r = call("whisper_transcribe", transcribe("j", "notas/n1/reuniao.wav"));
  EXPECT_EQ(r.error(), "O motor de transcrição não veio junto com o app.");
}

TEST_F(TranscribeTest, UnknownModelsAndRemoval) {
  registerWith();
  // "large" is not in the catalogue, and both commands check the id before touching the models
  // folder.
  for (const char* command : {"whisper_download", "whisper_remove_model"})
    EXPECT_EQ(call(command, {{"id", "large"}}).error(), "Modelo desconhecido.") << command;
  EXPECT_TRUE(call("whisper_remove_model", {{"id", "small"}}).isOk());  // not installed: fine
  installModel("fala.bin", "ggml-small.bin");
  ASSERT_TRUE(call("whisper_remove_model", {{"id", "small"}}).isOk());
  EXPECT_FALSE(QFileInfo::exists(QDir(modelsDir()).filePath("ggml-small.bin")));
}

// The errors show the order of checks: a missing argument is reported before the model checks (the
// third case names an uninstalled model yet gets the argument error), and an unknown model before
// one that is only not installed. The path checks are reached only once the model is installed.
TEST_F(TranscribeTest, ChecksBeforeAJobStartsInOrder) {
  registerWith();
  addAudio("notas/n1/reuniao.wav", wav(1));
  writeFile(tmp_.path() + "/fora.wav", wav(1));
  struct Case {
    QJsonObject args;
    const char* error;
  };
  const Case before[] = {
      {transcribe("j", "notas/n1/reuniao.wav", "large"), "Modelo desconhecido."},
      {transcribe("j", "notas/n1/reuniao.wav"), "Baixe o modelo de transcrição nas Configurações."},
      {QJsonObject{{"args", QJsonObject{{"rel", "x"}, {"model", "base"}}}},
       "Falta o argumento “jobId” do comando whisper_transcribe."},
  };
  for (const Case& c : before) EXPECT_EQ(call("whisper_transcribe", c.args).error(), c.error);
  installModel("fala.bin");
  const Case after[] = {
      {transcribe("j", "notas/n1/outra.wav"), "O áudio desta gravação não existe mais."},
      {transcribe("j", "notas/n1"), "O áudio desta gravação não existe mais."},
      {transcribe("j", "../fora.wav"), "Caminho de anexo inválido."},
      {transcribe("j", "/etc/passwd"), "Caminho de anexo inválido."},
  };
  for (const Case& c : after) EXPECT_EQ(call("whisper_transcribe", c.args).error(), c.error);
  // None of the rejected calls started a job, so no final event may appear.
  EXPECT_TRUE(events("whisper-done").empty());
}

// ----- the real engine -----

TEST_F(TranscribeTest, ShortRecordingTranscribedOnTheProcessor) {
  registerWith();
  installModel("fala.bin");
  addAudio("notas/n1/reuniao.wav", wav(3));
  ASSERT_TRUE(call("whisper_transcribe", transcribe("rec-1", "notas/n1/reuniao.wav")).isOk());
  const QJsonObject done = waitDone("whisper-done", "jobId", "rec-1");
  EXPECT_EQ(done.value("error"), QJsonValue());
  EXPECT_FALSE(done.value("cancelled").toBool());
  // The real engine reports exactly two progress events for a short clip, 0 and 100, both on the
  // processor.
  EXPECT_EQ(done.value("device").toString(), "cpu");  // no graphics card here: the normal path
  // One window decoded to "<|0.00|> fala fala <|29.00|>": the end comes back to the clip's.
  EXPECT_EQ(done.value("segments").toArray(),
            (QJsonArray{QJsonObject{{"start", 0}, {"end", 3000}, {"text", "fala fala"}}}));
  std::vector<std::pair<int, QJsonValue>> progress;
  for (const Event& e : events("whisper-progress"))
    progress.push_back({e.payload.value("pct").toInt(), e.payload.value("device")});
  EXPECT_EQ(progress, (std::vector<std::pair<int, QJsonValue>>{{0, "cpu"}, {100, "cpu"}}));
  // The transcript file is read and removed after the job.
  EXPECT_TRUE(QDir(workDir()).isEmpty());  // the transcript file is read and removed
}

// 65 s of audio spans three 30 s windows; the last segment ends at the clip's 65000 ms instead of
// the window's.
TEST_F(TranscribeTest, LongRecordingReportsProgressPerWindow) {
  registerWith();
  installModel("fala.bin");
  addAudio("notas/n1/longa.wav", wav(65));
  ASSERT_TRUE(call("whisper_transcribe", transcribe("rec-2", "notas/n1/longa.wav", "base", "es")).isOk());
  const QJsonObject done = waitDone("whisper-done", "jobId", "rec-2");
  const QJsonArray segments = done.value("segments").toArray();
  ASSERT_EQ(segments.size(), 3);
  EXPECT_EQ(segments[1].toObject(), (QJsonObject{{"start", 30000}, {"end", 59000}, {"text", "fala fala"}}));
  EXPECT_EQ(segments[2].toObject(), (QJsonObject{{"start", 60000}, {"end", 65000}, {"text", "fala fala"}}));
  QList<int> pcts;
  for (const Event& e : events("whisper-progress")) pcts << e.payload.value("pct").toInt();
  // Besides the first 0 and the last 100, at least one progress value must come between windows,
  // in non-decreasing order.
  ASSERT_GE(pcts.size(), 3);
  EXPECT_EQ(pcts.first(), 0);
  EXPECT_EQ(pcts.last(), 100);
  EXPECT_TRUE(std::is_sorted(pcts.begin(), pcts.end()));
  EXPECT_GT(pcts.size(), 3) << "more than the start and the end";
}

TEST_F(TranscribeTest, RawTranscriptTextIsRepairedAndCreditLinesDropped) {
  registerWith();
  addAudio("notas/n1/reuniao.wav", wav(3));
  installModel("cru.bin");
  ASSERT_TRUE(call("whisper_transcribe", transcribe("cru", "notas/n1/reuniao.wav")).isOk());
  QJsonObject done = waitDone("whisper-done", "jobId", "cru");
  EXPECT_EQ(done.value("error"), QJsonValue());
  // The raw tab survives and the invalid byte becomes U+FFFD, so the text parses as JSON instead
  // of failing the job.
  EXPECT_EQ(texts(done.value("segments")), QStringList({QString::fromUtf8("\uFFFD\t\uFFFD")}));

  // The credito text matches the configured filter, so its only segment is dropped, leaving an
  // empty array.
  installModel("credito.bin", "ggml-small.bin");
  ASSERT_TRUE(call("whisper_transcribe", transcribe("credito", "notas/n1/reuniao.wav", "small")).isOk());
  done = waitDone("whisper-done", "jobId", "credito");
  EXPECT_EQ(done.value("error"), QJsonValue());
  EXPECT_EQ(done.value("segments"), QJsonArray());  // an empty transcript, not a failure
}

// Inputs on which the engine fails, some of them exiting with success and writing nothing:
// each is a failure, never an empty transcript, even with an old transcript file lying there.
TEST_F(TranscribeTest, EngineFaultsAreFailures) {
  registerWith();
  installModel("fala.bin");
  installModel("truncado.bin", "ggml-small.bin");
  addAudio("a/boa.wav", wav(3));
  addAudio("a/corrompido.wav", QByteArray(2000, '\x5a'));
  addAudio("a/vazio.wav", wav(0));
  struct Case {
    const char* job;
    const char* rel;
    const char* model;
    const char* detail;  // a line of the engine's output that must reach the message
  };
  const Case cases[] = {
      {"corrompido", "a/corrompido.wav", "base", "failed to read audio"},
      {"vazio", "a/vazio.wav", "base", "failed to read audio"},
      {"truncado", "a/boa.wav", "small", "failed to load model"},
  };
  // A leftover transcript named after the job sits in the work folder before each run; the job
  // must still fail with null segments and an error that contains the engine's own output line.
  for (const Case& c : cases) {
    writeFile(QDir(workDir()).filePath(QString(c.job) + ".json"),
              R"({"transcription":[{"offsets":{"from":0,"to":1},"text":"velho"}]})");
    ASSERT_TRUE(call("whisper_transcribe", transcribe(c.job, c.rel, c.model)).isOk());
    const QJsonObject done = waitDone("whisper-done", "jobId", c.job);
    EXPECT_EQ(done.value("segments"), QJsonValue()) << c.job;
    EXPECT_FALSE(done.value("cancelled").toBool());
    const QString error = done.value("error").toString();
    EXPECT_TRUE(error.startsWith("O whisper parou com erro.")) << c.job << ": " << error.toStdString();
    EXPECT_TRUE(error.contains(c.detail)) << c.job << ": " << error.toStdString();
  }
}

// The test waits for the first progress event so that the engine is surely running, then checks it
// is the one child.
TEST_F(TranscribeTest, CancelKillsTheEngineAndDoesNotRetry) {
  registerWith();
  installModel("tagarela.bin");
  addAudio("notas/n1/reuniao.wav", wav(20));
  ASSERT_TRUE(call("whisper_transcribe", transcribe("longo", "notas/n1/reuniao.wav")).isOk());
  ASSERT_TRUE(waitUntil([&] { return !events("whisper-progress").empty(); }, 20000));  // the engine is running
  EXPECT_EQ(childCount(), 1);
  ASSERT_TRUE(call("whisper_cancel", {{"jobId", "longo"}}).isOk());
  const QJsonObject done = waitDone("whisper-done", "jobId", "longo", 10000);
  // A cancelled job reports null segments and device, the error "cancelado" and cancelled true.
  EXPECT_EQ(done, (QJsonObject{{"jobId", "longo"},
                               {"segments", QJsonValue()},
                               {"device", QJsonValue()},
                               {"error", "cancelado"},
                               {"cancelled", true}}));
  // One progress event shows that the killed run was not repeated on the processor, and no child
  // is left over.
  EXPECT_EQ(events("whisper-progress").size(), 1u) << "no second run on the processor";
  EXPECT_EQ(childCount(), 0);
  EXPECT_TRUE(call("whisper_cancel", {{"jobId", "longo"}}).isOk());  // gone: nothing happens
}

// ----- the fall-back to the processor, with a stand-in engine -----

class StandInEngine : public TranscribeTest {
 protected:
  // An engine that logs its arguments and runs `body` (sh).
  QString engine(const QString& body) {
    // Each run appends its arguments as one line to chamadas.txt and then runs `body`; the script
    // gets owner-only permissions including execute.
    const QString dir = QDir(tmp_.path()).filePath("motor");
    QDir().mkpath(dir);
    const QString path = dir + "/whisper-cli";
    writeFile(path, ("#!/bin/sh\necho \"$@\" >> '" + log() + "'\n" + body).toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
  }
  QString log() const { return QDir(tmp_.path()).filePath("chamadas.txt"); }
  // One entry per engine run, in order.
  QStringList calls() const { return QString::fromUtf8(readFile(log())).split('\n', Qt::SkipEmptyParts); }
};

// Writes a transcript to the file named after -of, as the engine does.
const char* kWriteTranscript = R"(out=""; prev=""; for a in "$@"; do [ "$prev" = "-of" ] && out="$a"; prev="$a"; done
printf '{"transcription":[{"offsets":{"from":0,"to":1000},"text":" ok"}]}' > "$out.json"
)";

TEST_F(StandInEngine, FailureOnTheGraphicsCardIsRepeatedOnTheProcessor) {
  // Without -ng the script prints a graphics-card line and exits 1; with -ng it reports 50% and
  // writes the transcript, so only the second run succeeds.
  registerWith(engine(QString(R"(case " $* " in *" -ng "*) ;; *)
  echo "ggml_vulkan: 0 = Placa Falsa (Falsa) | uma: 0" >&2; echo "vk: sem memória" >&2; exit 1;; esac
echo "whisper_print_progress_callback: progress = 50%" >&2
)") + kWriteTranscript));
  installModel("fala.bin");
  // A VAD model file present makes the engine arguments end with --vad -vm and its path.
  writeFile(QDir(modelsDir()).filePath("ggml-silero-v5.1.2.bin"), "lmgg");
  addAudio("n/r.wav", wav(2));
  ASSERT_TRUE(call("whisper_transcribe", transcribe("j1", "n/r.wav", "base", "fr")).isOk());
  const QJsonObject done = waitDone("whisper-done", "jobId", "j1");
  EXPECT_EQ(done.value("device").toString(), "cpu");
  EXPECT_EQ(texts(done.value("segments")), QStringList({"ok"}));
  std::vector<std::pair<int, QJsonValue>> progress;
  for (const Event& e : events("whisper-progress"))
    progress.push_back({e.payload.value("pct").toInt(), e.payload.value("device")});
  // The graphics-card run emits its 0% on "gpu" before failing, then the processor run starts
  // again at 0 on "cpu".
  EXPECT_EQ(progress, (std::vector<std::pair<int, QJsonValue>>{{0, "gpu"}, {0, "cpu"}, {50, "cpu"}}));
  const QString m = QDir(modelsDir()).filePath("ggml-base.bin"),
                vad = QDir(modelsDir()).filePath("ggml-silero-v5.1.2.bin");
  const QString audio = QDir(dataDir_).filePath("anexos/n/r.wav"), out = QDir(workDir()).filePath("j1");
  // The output name is the job id inside the work folder with no extension, and the processor run
  // is the same command with -ng appended.
  const QString args = QString("-m %1 -f %2 -l pt -t 3 -oj -pp -of %3 --vad -vm %4").arg(m, audio, out, vad);
  EXPECT_EQ(calls(), QStringList({args, args + " -ng"}));
}

TEST_F(StandInEngine, BothRunsFailingGiveTheLastOutputLines) {
  // Both runs exit 2. The message keeps the non-empty output lines joined by " | ", with the blank
  // line dropped and the trailing \r stripped.
  registerWith(engine("echo 'primeira' >&2; echo '' >&2; echo 'segunda\r' >&2; exit 2\n"));
  installModel("fala.bin");
  addAudio("n/r.wav", wav(1));
  ASSERT_TRUE(call("whisper_transcribe", transcribe("j", "n/r.wav")).isOk());
  const QJsonObject done = waitDone("whisper-done", "jobId", "j");
  EXPECT_EQ(done.value("error").toString(), "O whisper parou com erro. primeira | segunda");
  // The output has no graphics-card line, and the failed first run is still repeated once with
  // -ng.
  EXPECT_EQ(calls().size(), 2);
}

TEST_F(StandInEngine, UnreadableTranscriptAndUnsafeJobIds) {
  // Both runs write a JSON file cut short after its first bracket, so the transcript cannot be
  // parsed.
  registerWith(engine(R"(out=""; prev=""; for a in "$@"; do [ "$prev" = "-of" ] && out="$a"; prev="$a"; done
printf '{"transcription":[' > "$out.json"
)"));
  installModel("fala.bin");
  addAudio("n/r.wav", wav(1));
  // A job id that is a path must not lead the engine's output out of the work folder.
  const QString id = "../../../anexos/n/r";
  ASSERT_TRUE(call("whisper_transcribe", transcribe(id, "n/r.wav")).isOk());
  const QJsonObject done = waitDone("whisper-done", "jobId", id);
  EXPECT_TRUE(done.value("error").toString().startsWith("Resposta inválida do whisper: "))
      << done.value("error").toString().toStdString();
  // An unparseable transcript also leads to a second run, and the first run's -of argument must
  // hold no "..".
  EXPECT_EQ(calls().size(), 2);
  EXPECT_FALSE(calls()[0].contains("..")) << calls()[0].toStdString();
  // The audio file must come through both runs byte for byte unchanged.
  EXPECT_EQ(readFile(QDir(dataDir_).filePath("anexos/n/r.wav")), wav(1));
}

TEST_F(StandInEngine, EngineThatCannotStart) {
  const QString dir = engine("exit 0\n");
  // The file loses its execute bit, so starting the process fails, and the message carries the
  // system's text for EACCES.
  QFile::setPermissions(dir + "/whisper-cli", QFile::ReadOwner | QFile::WriteOwner);
  registerWith(dir);
  installModel("fala.bin");
  addAudio("n/r.wav", wav(1));
  ASSERT_TRUE(call("whisper_transcribe", transcribe("j", "n/r.wav")).isOk());
  const QJsonObject done = waitDone("whisper-done", "jobId", "j");
  EXPECT_EQ(done.value("error").toString(),
            "Não deu para iniciar o whisper: " + QString::fromLocal8Bit(strerror(EACCES)));
}

TEST_F(StandInEngine, CancelDuringTheGraphicsCardRunEndsWithoutRetry) {
  // exec replaces the shell with sleep, so the engine process itself keeps running until it is
  // killed; the printed line makes the first progress event report "gpu".
  registerWith(engine("echo 'using Vulkan backend' >&2\nexec sleep 30\n"));
  installModel("fala.bin");
  addAudio("n/r.wav", wav(1));
  ASSERT_TRUE(call("whisper_transcribe", transcribe("j", "n/r.wav")).isOk());
  ASSERT_TRUE(waitUntil([&] { return !events("whisper-progress").empty(); }, 10000));
  EXPECT_EQ(events("whisper-progress")[0].payload.value("device").toString(), "gpu");
  ASSERT_TRUE(call("whisper_cancel", {{"jobId", "j"}}).isOk());
  const QJsonObject done = waitDone("whisper-done", "jobId", "j", 5000);
  EXPECT_TRUE(done.value("cancelled").toBool());
  // A cancel during the graphics-card run must end the job without the -ng run, leaving a single
  // logged call.
  EXPECT_EQ(calls().size(), 1);
}

// ----- downloads -----

class Downloads : public TranscribeTest {
 protected:
  // Serves the fala model as every model file, and (unless `withVad` is false) a VAD model.
  QString serve(bool withVad = true) {
    // The same fala model is served as both catalogue files; a path prefix in the hub address
    // (such as "/slow") is passed through in every request the server sees.
    const QString folder = QDir(tmp_.path()).filePath("hub");
    QDir().mkpath(folder);
    for (const char* name : {"ggml-base.bin", "ggml-small.bin"})
      EXPECT_TRUE(QFile::copy(fixtures->path("fala.bin"), folder + "/" + name));
    if (withVad) writeFile(folder + "/ggml-silero-v5.1.2.bin", "lmgg-vad");
    return startServer(folder);
  }
  QStringList modelsFolder() const { return QDir(modelsDir()).entryList(QDir::Files, QDir::Name); }
};

TEST_F(Downloads, CompleteDownloadInstallsTheModelAndTheVadModel) {
  const QString hub = serve();
  // The model arrives first and then the VAD model, each from its own repository path under the
  // hub.
  registerWith(QFileInfo(kEngine).path(), hub + "/slow");
  ASSERT_TRUE(call("whisper_download", {{"id", "base"}}).isOk());
  const QJsonObject done = waitDone("whisper-download", "id", "base");
  // The final event reports the full size as both received and total, with a null error.
  const qint64 size = QFileInfo(fixtures->path("fala.bin")).size();
  EXPECT_EQ(done, (QJsonObject{{"id", "base"},
                               {"received", double(size)},
                               {"total", double(size)},
                               {"done", true},
                               {"error", QJsonValue()}}));
  EXPECT_EQ(readFile(QDir(modelsDir()).filePath("ggml-base.bin")), readFile(fixtures->path("fala.bin")));
  EXPECT_EQ(modelsFolder(), QStringList({"ggml-base.bin", "ggml-silero-v5.1.2.bin"}));
  EXPECT_TRUE(waitUntil([&] { return requests().size() >= 2; }));
  EXPECT_EQ(requests(), QStringList({"/slow/ggerganov/whisper.cpp/resolve/main/ggml-base.bin",
                                     "/slow/ggml-org/whisper-vad/resolve/main/ggml-silero-v5.1.2.bin"}));
  const auto all = events("whisper-download");
  ASSERT_GE(all.size(), 3u) << "progress while the slow server sends";
  qint64 last = 0;
  // Every event before the last is progress: not done, total known, and received never decreasing.
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    const QJsonObject p = all[i].payload;
    EXPECT_FALSE(p.value("done").toBool());
    EXPECT_EQ(p.value("total").toDouble(), double(size));
    EXPECT_GE(qint64(p.value("received").toDouble()), last);
    last = qint64(p.value("received").toDouble());
  }
  EXPECT_TRUE(call("whisper_info").value().toObject().value("vad").toBool());
}

TEST_F(Downloads, ServerFaultsLeaveNothingInstalled) {
  const QString hub = serve();
  struct Case {
    const char* mode;
    const char* error;  // the message, or its beginning when it ends with ": "
  };
  const Case cases[] = {
      {"short", "O download veio incompleto. Tente de novo."},
      {"halfway", "A conexão caiu durante o download: "},
      {"missing", "Não deu para baixar o modelo: "},
      {"html", "O arquivo baixado não é um modelo do whisper."},
  };
  registerWith();
  for (const Case& c : cases) {
    // A fresh registry for each address; the installed small model must survive every failure.
    bridge::CommandRegistry registry;
    Config config;
    config.dataDir = dataDir_;
    config.engineDir = QFileInfo(kEngine).path();
    config.hubUrl = hub + "/" + c.mode;
    registerCommands(registry, events_, config);
    // The small model is reinstalled before each case, and the failed download must leave that
    // file unchanged and nothing else in the folder.
    installModel("credito.bin", "ggml-small.bin");
    std::optional<CommandResult> started;
    registry.dispatch("whisper_download", QJsonObject{{"id", "small"}}, {"main"}, &context_,
                      [&](const CommandResult& r) { started = r; });
    ASSERT_TRUE(started && started->isOk()) << c.mode;
    const QJsonObject done = waitDone("whisper-download", "id", "small");
    const QString error = done.value("error").toString();
    const QString expected = QString::fromUtf8(c.error);
    // A message ending in ": " is only the prefix, and something must follow it.
    if (expected.endsWith(": ")) {
      EXPECT_TRUE(error.startsWith(expected) && error.size() > expected.size())
          << c.mode << ": " << error.toStdString();
    } else {
      EXPECT_EQ(error, expected) << c.mode;
    }
    EXPECT_EQ(modelsFolder(), QStringList({"ggml-small.bin"})) << c.mode;
    EXPECT_EQ(readFile(QDir(modelsDir()).filePath("ggml-small.bin")), readFile(fixtures->path("credito.bin")));
    std::lock_guard lock(mutex_);
    // The events are shared across cases, so they are cleared before the next case, or waitDone
    // would find this case's final event again.
    received_.clear();
  }
}

TEST_F(Downloads, UnannouncedLengthAndMissingVadStillInstall) {
  registerWith(QFileInfo(kEngine).path(), serve(false) + "/nolength");
  ASSERT_TRUE(call("whisper_download", {{"id", "small"}}).isOk());
  const QJsonObject done = waitDone("whisper-download", "id", "small");
  EXPECT_EQ(done.value("error"), QJsonValue());
  // With no announced length the total stays 0, and the VAD model's 404 neither fails the download
  // nor leaves a file.
  EXPECT_EQ(done.value("total").toDouble(), 0);
  EXPECT_EQ(modelsFolder(), QStringList({"ggml-small.bin"}));  // the VAD model's 404 is not reported
}

TEST_F(Downloads, CancelRemovesThePartialFileAndASecondStartDoesNothing) {
  registerWith(QFileInfo(kEngine).path(), serve() + "/slow");
  ASSERT_TRUE(call("whisper_download", {{"id", "base"}}).isOk());
  ASSERT_TRUE(waitUntil([&] { return !events("whisper-download").empty(); }));  // bytes are arriving
  // Bytes are written to the partial file while the download runs.
  EXPECT_TRUE(QFileInfo(QDir(modelsDir()).filePath("ggml-base.nuvra-part")).size() > 0);
  // A second start for the same id succeeds but makes no new request; the server log below holds
  // only the first.
  ASSERT_TRUE(call("whisper_download", {{"id", "base"}}).isOk());
  ASSERT_TRUE(call("whisper_cancel_download", {{"id", "base"}}).isOk());
  const QJsonObject done = waitDone("whisper-download", "id", "base", 10000);
  EXPECT_EQ(done.value("error").toString(), "cancelado");
  // After a cancel the partial file is removed, the folder is empty and exactly one final event
  // was sent.
  EXPECT_TRUE(modelsFolder().isEmpty()) << modelsFolder().join(", ").toStdString();
  EXPECT_TRUE(waitUntil([&] { return !requests().isEmpty(); })) << serverOutput_.constData();
  EXPECT_EQ(requests(), QStringList({"/slow/ggerganov/whisper.cpp/resolve/main/ggml-base.bin"}));
  int finals = 0;
  for (const Event& e : events("whisper-download")) finals += e.payload.value("done").toBool();
  EXPECT_EQ(finals, 1);
  // With no download running, cancelling still succeeds and changes nothing.
  EXPECT_TRUE(call("whisper_cancel_download", {{"id", "base"}}).isOk());  // none running: nothing happens
}

}  // namespace
}  // namespace nuvra::transcribe
