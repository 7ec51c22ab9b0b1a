// The commands and the threads behind them: model downloads (libcurl, streamed into a
// partial file that becomes the model only when complete) and transcription jobs (the
// engine on the graphics card, then on the processor when that failed).
#include "transcribe.h"

#include "../files/attachment_names.h"
#include "../files/attachments.h"
#include "child_process.h"
#include "hardware.h"
#include "rules.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <curl/curl.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#ifndef NUVRA_TRANSCRIPT_FILTER
// With no filter defined at build time, the filter is empty and readTranscript drops nothing for
// it.
#define NUVRA_TRANSCRIPT_FILTER ""
#endif

namespace nuvra::transcribe {

namespace {

using bridge::Args;
using bridge::ArgType;
using bridge::CallContext;
using bridge::CommandResult;
using bridge::ThreadKind;

// The three event names are registered in registerCommands and always sent to the main window.
constexpr char kDownloadEvent[] = "whisper-download";
constexpr char kProgressEvent[] = "whisper-progress";
constexpr char kDoneEvent[] = "whisper-done";
constexpr char kMainWindow[] = "main";
constexpr char kDefaultHub[] = "https://huggingface.co";

// Also used as a marker: runJob compares the error with it to skip the CPU retry and to set
// "cancelled", and download reports it when its entry was cancelled.
const QString kCancelled = QStringLiteral("cancelado");
const QString kUnknownModel = QStringLiteral("Modelo desconhecido.");
const QString kNoEngine = QStringLiteral("O motor de transcrição não veio junto com o app.");
const QString kNoModel = QStringLiteral("Baixe o modelo de transcrição nas Configurações.");
const QString kNoAudio = QStringLiteral("O áudio desta gravação não existe mais.");
const QString kIncomplete = QStringLiteral("O download veio incompleto. Tente de novo.");
const QString kNotAModel = QStringLiteral("O arquivo baixado não é um modelo do whisper.");

#ifdef _WIN32
constexpr char kEngineFile[] = "whisper-cli.exe";
#else
constexpr char kEngineFile[] = "whisper-cli";
#endif

QString systemError(const std::error_code& ec) { return QString::fromLocal8Bit(ec.message().c_str()); }
std::filesystem::path fsPath(const QString& p) { return std::filesystem::path(p.toStdString()); }

// cancelJob and engineRun both take slotMutex around child, so a cancel either finds the running
// child and terminates it, or sets the flag that engineRun checks right after storing the child.
struct Job {
  std::atomic<bool> cancelled{false};
  std::mutex slotMutex;
  std::shared_ptr<ChildProcess> child;
};

// A download holds only its cancel flag, which fetch's callbacks read through a reference on the
// download thread.
struct Download {
  std::atomic<bool> cancelled{false};
};

// segments has a value only on success; otherwise error holds the message. device is "gpu" or
// "cpu" on success.
struct RunResult {
  std::optional<std::vector<Segment>> segments;
  QString error;
  QString device;
};

// Commands keep the Service in a shared_ptr, and each worker thread captures shared_from_this, so
// the Service outlives every detached thread.
class Service : public std::enable_shared_from_this<Service> {
 public:
  Service(bridge::EventHub& events, Config config) : events_(events), config_(std::move(config)) {}

  // The models folder, created when missing; null with `error` when it cannot be.
  std::optional<QString> modelsDir(QString* error) const {
    // Without a data folder there is nowhere to keep models, so every command that needs the
    // folder fails with this message.
    if (config_.dataDir.isEmpty()) {
      *error = QStringLiteral("A pasta de dados do Nuvra não está disponível.");
      return std::nullopt;
    }
    const QString dir = QDir(config_.dataDir).filePath(QStringLiteral("whisper/modelos"));
    std::error_code ec;
    // create_directories with an error_code does not throw, and a folder that already exists is
    // not an error.
    std::filesystem::create_directories(fsPath(dir), ec);
    if (ec) {
      *error = systemError(ec);
      return std::nullopt;
    }
    return dir;
  }

  QString enginePath() const { return QDir(config_.engineDir).filePath(QLatin1String(kEngineFile)); }
  bool engineAvailable() const { return QFileInfo(enginePath()).isFile(); }

  CommandResult info() const {
    QString error;
    const std::optional<QString> dir = modelsDir(&error);
    if (!dir) return CommandResult::fail(error);
    const Hardware hw = readHardware();
    QJsonArray list;
    for (const Model& m : models()) {
      const QFileInfo file(QDir(*dir).filePath(QLatin1String(m.file)));
      const bool installed = file.isFile();
      list.append(QJsonObject{{"id", QLatin1String(m.id)},
                              {"installed", installed},
                              {"size", double(installed ? file.size() : m.expectedSize)}});
    }
    return CommandResult::ok(
        QJsonObject{{"available", engineAvailable()},
                    {"models", list},
                    {"vad", QFileInfo(QDir(*dir).filePath(QLatin1String(kVadFile))).isFile()},
                    {"hardware", QJsonObject{{"gpu", hw.gpu.isNull() ? QJsonValue() : QJsonValue(hw.gpu)},
                                             {"vramMb", hw.vramMb},
                                             {"vulkan", hw.vulkan},
                                             {"ramMb", hw.ramMb},
                                             {"cores", hw.cores}}},
                    {"modelsDir", *dir}});
  }

  CommandResult removeModel(const QString& id) const {
    const Model* model = findModel(id);
    if (!model) return CommandResult::fail(kUnknownModel);
    QString error;
    const std::optional<QString> dir = modelsDir(&error);
    if (!dir) return CommandResult::fail(error);
    std::error_code ec;
    // A missing file makes remove return false without an error, so removing a model that is not
    // installed still succeeds.
    std::filesystem::remove(fsPath(QDir(*dir).filePath(QLatin1String(model->file))), ec);
    if (ec) return CommandResult::fail(QStringLiteral("Não deu para remover o modelo: ") + systemError(ec));
    return CommandResult::ok();
  }

  // ----- downloads -----

  CommandResult startDownload(const QString& id) {
    const Model* model = findModel(id);
    if (!model) return CommandResult::fail(kUnknownModel);
    QString error;
    const std::optional<QString> dir = modelsDir(&error);
    if (!dir) return CommandResult::fail(error);
    auto entry = std::make_shared<Download>();
    {
      std::lock_guard lock(downloadsMutex_);
      // A second request for an id already downloading returns success without starting another
      // thread, so the first download keeps its entry.
      if (downloads_.count(id)) return CommandResult::ok();
      downloads_[id] = entry;
    }
    // The Model pointer is into the static table and stays valid; dir is copied into the thread.
    std::thread([self = shared_from_this(), id, model, dir = *dir, entry] {
      self->download(id, *model, dir, entry);
    }).detach();
    return CommandResult::ok();
  }

  void cancelDownload(const QString& id) {
    std::lock_guard lock(downloadsMutex_);
    // Only the flag is set; onBody and onTick see it and make curl stop, and download then clears
    // the entry.
    if (auto it = downloads_.find(id); it != downloads_.end()) it->second->cancelled = true;
  }

  void download(const QString& id, const Model& model, const QString& dir, const std::shared_ptr<Download>& entry) {
    qint64 received = 0, total = 0;
    // received and total are filled when fetch returns, for the final event.
    QString error = fetch(
        modelUrl(config_, QLatin1String(model.file)), dir, QLatin1String(model.file), entry->cancelled,
        [&](qint64 r, qint64 t) { emitDownload(id, r, t, false, {}); }, &received, &total);
    // The voice-activity model comes along with the first model; without it the engine still
    // runs, so its failure is not the user's concern. Two models downloaded at once fetch it
    // once: both would write the same partial file.
    std::unique_lock vadLock(vadMutex_, std::try_to_lock);
    // try_to_lock means a second download running at the same time skips the VAD step instead of
    // waiting. The step is also skipped when the main fetch failed or the VAD file already exists,
    // and its result is ignored.
    if (error.isEmpty() && vadLock.owns_lock() && !QFileInfo(QDir(dir).filePath(QLatin1String(kVadFile))).isFile())
      fetch(vadUrl(config_), dir, QLatin1String(kVadFile), entry->cancelled, {}, nullptr, nullptr);
    if (vadLock.owns_lock()) vadLock.unlock();
    // Checked again after the VAD step, so a cancel at any point makes the final event report
    // cancelled.
    if (entry->cancelled) error = kCancelled;
    {
      std::lock_guard lock(downloadsMutex_);
      // Only this download's own entry is erased, never one a later request put under the same id.
      if (auto it = downloads_.find(id); it != downloads_.end() && it->second == entry) downloads_.erase(it);
    }
    // The final event has done set to true and carries the error, if any.
    emitDownload(id, received, total, true, error);
  }

  void emitDownload(const QString& id, qint64 received, qint64 total, bool done, const QString& error) {
    events_.emitTo(kMainWindow, kDownloadEvent,
                   QJsonObject{{"id", id},
                               {"received", double(received)},
                               {"total", double(total)},
                               {"done", done},
                               {"error", done && !error.isEmpty() ? QJsonValue(error) : QJsonValue()}});
  }

  // Per-fetch state that curl hands back to onBody and onTick through the data pointers; it lives
  // on fetch's stack while curl_easy_perform runs.
  struct Transfer {
    QFile* file = nullptr;
    CURL* curl = nullptr;
    const std::atomic<bool>* cancelled = nullptr;
    std::function<void(qint64, qint64)> progress;
    QElapsedTimer sinceEvent;
    qint64 received = 0;
    qint64 total = 0;
    bool stopped = false;  // cancelled by us, not failed
    QString writeError;
  };

  static size_t onBody(char* data, size_t size, size_t count, void* target) {
    auto* t = static_cast<Transfer*>(target);
    const size_t n = size * count;
    // The length is read on the first chunk; an unknown length (-1) or 0 leaves total at 0, which
    // turns off fetch's size check.
    if (t->received == 0) {
      curl_off_t length = -1;
      curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      t->total = length > 0 ? qint64(length) : 0;
    }
    // A short write returns 0, which makes curl stop with a write error; writeError tells that
    // apart from a cancel.
    if (t->file->write(data, qint64(n)) != qint64(n)) {
      t->writeError = t->file->errorString();
      return 0;
    }
    t->received += qint64(n);
    // Progress events are sent at most once every 250 ms, however small the chunks are.
    if (t->progress && t->sinceEvent.elapsed() >= 250) {
      t->sinceEvent.restart();
      t->progress(t->received, t->total);
    }
    // Checked after the chunk is written, so the partial file may hold this last chunk; it is
    // deleted later anyway.
    if (*t->cancelled) {
      t->stopped = true;
      return 0;
    }
    return n;
  }

  // Called while the transfer waits for data too, so a cancel never waits for the server.
  static int onTick(void* target, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(target);
    // A nonzero return makes curl abort the transfer.
    if (*t->cancelled) t->stopped = true;
    return t->stopped ? 1 : 0;
  }

  // Downloads `url` into `dir`/`name` through the partial file; empty on success, else the
  // message. Nothing but a complete file of the announced size is ever moved into place.
  static QString fetch(const QString& url, const QString& dir, const QString& name, const std::atomic<bool>& cancelled,
                       std::function<void(qint64, qint64)> progress, qint64* received, qint64* total) {
    static std::once_flag curlReady;
    // curl_global_init runs once per process, before the first easy handle on any thread.
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const QString partPath = QDir(dir).filePath(partialName(name));
    QFile file(partPath);
    // Truncate means a partial file left by an earlier attempt is started over from zero.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return file.errorString();

    CURL* curl = curl_easy_init();
    if (!curl) {
      // The partial file is already created, so it is removed before failing.
      file.remove();
      return QStringLiteral("Não deu para baixar o modelo: libcurl indisponível");
    }
    Transfer t;
    t.file = &file;
    t.curl = curl;
    t.cancelled = &cancelled;
    t.progress = std::move(progress);
    t.sinceEvent.start();
    // Zeroed so that an empty buffer means curl wrote no message, and why then falls back to
    // curl_easy_strerror.
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);  // the hub hands files over to its storage
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 8L);
    // The first request may use http or https, while redirects may only go to https.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // An HTTP error status ends the transfer as a failure instead of writing the error page into
    // the partial file.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    // Together with LOW_SPEED_TIME: the transfer fails after 60 seconds slower than 1 byte per
    // second.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 262144L);
    // Keeps curl from using signals, since fetch runs on detached threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onTick);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // Turns on the transfer-info callback; without it onTick would never run and a stalled
    // transfer could not be cancelled.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (received) *received = t.received;
    if (total) *total = t.total;
    const QString why =
        errorText[0] ? QString::fromUtf8(errorText).trimmed() : QString::fromUtf8(curl_easy_strerror(code));

    QString error;
    // Cancel and write errors come first because both also make curl return an error code. A
    // failure before any byte arrives reads as a failed download, one after some bytes as a
    // dropped connection. A success whose announced size differs, such as 100000000 of 147951465
    // bytes, counts as incomplete; with no announced size there is no size check.
    if (t.stopped || cancelled) error = kCancelled;
    else if (!t.writeError.isEmpty()) error = QStringLiteral("Não deu para gravar o modelo: ") + t.writeError;
    else if (code == CURLE_PARTIAL_FILE) error = kIncomplete;
    else if (code != CURLE_OK && t.received == 0) error = QStringLiteral("Não deu para baixar o modelo: ") + why;
    else if (code != CURLE_OK) error = QStringLiteral("A conexão caiu durante o download: ") + why;
    else if (t.total > 0 && t.total != t.received) error = kIncomplete;
    else if (!file.flush()) error = QStringLiteral("Não deu para gravar o modelo: ") + file.errorString();
    // The file is closed before it is reopened for reading and before the rename.
    file.close();
    if (error.isEmpty()) {
      QFile written(partPath);
      // A login page or an error page served with success is not a model.
      if (!written.open(QIODevice::ReadOnly) || !looksLikeModel(written.read(4))) error = kNotAModel;
    }
    if (error.isEmpty()) {
      std::error_code ec;
      // The rename to the final name happens only after every check passed.
      std::filesystem::rename(fsPath(partPath), fsPath(QDir(dir).filePath(name)), ec);
      if (ec) error = systemError(ec);
    }
    // Any failure deletes the partial file, so the folder holds either a finished model or nothing
    // new.
    if (!error.isEmpty()) QFile::remove(partPath);
    return error;
  }

  // ----- transcription jobs -----

  CommandResult startJob(const QJsonObject& args) {
    const QString problem = bridge::checkArgs(
        QStringLiteral("whisper_transcribe"),
        {{"jobId", ArgType::Text}, {"rel", ArgType::Text}, {"model", ArgType::Text}, {"lang", ArgType::Text, true}},
        args);
    if (!problem.isEmpty()) return CommandResult::fail(problem);
    const QString jobId = args.value(QLatin1String("jobId")).toString();
    if (!engineAvailable()) return CommandResult::fail(kNoEngine);
    QString error;
    const std::optional<QString> dir = modelsDir(&error);
    if (!dir) return CommandResult::fail(error);
    const Model* model = findModel(args.value(QLatin1String("model")).toString());
    if (!model) return CommandResult::fail(kUnknownModel);
    const QString modelPath = QDir(*dir).filePath(QLatin1String(model->file));
    if (!QFileInfo(modelPath).isFile()) return CommandResult::fail(kNoModel);
    const QString rel = args.value(QLatin1String("rel")).toString();
    // A rel that relativeComponents rejects fails before the attachment store is opened.
    if (!files::relativeComponents(rel)) return CommandResult::fail(QStringLiteral("Caminho de anexo inválido."));
    const files::AttachmentStore store(config_.dataDir);
    if (const auto base = store.base(); !base.value) return CommandResult::fail(base.error);
    const std::optional<QString> audio = store.readable(rel);
    if (!audio) return CommandResult::fail(kNoAudio);
    const QString vadPath = QDir(*dir).filePath(QLatin1String(kVadFile));

    EngineRun run;
    run.model = modelPath;
    run.audio = *audio;
    run.language = engineLanguage(args.value(QLatin1String("lang")).toString());
    // A cores function in the config wins; otherwise the machine's logical cores are used.
    run.threads = engineThreads(config_.cores ? config_.cores() : logicalCores());
    // An empty path leaves "--vad" out of the command line.
    run.vadModel = QFileInfo(vadPath).isFile() ? vadPath : QString();

    auto job = std::make_shared<Job>();
    {
      std::lock_guard lock(jobsMutex_);
      // A repeated jobId replaces the older entry; the older thread's cleanup in runJob then
      // leaves the newer one alone, since it compares pointers.
      jobs_[jobId] = job;
    }
    std::thread([self = shared_from_this(), jobId, run, job] { self->runJob(jobId, run, job); }).detach();
    return CommandResult::ok();
  }

  void cancelJob(const QString& jobId) {
    std::shared_ptr<Job> job;
    {
      std::lock_guard lock(jobsMutex_);
      if (auto it = jobs_.find(jobId); it != jobs_.end()) job = it->second;
    }
    if (!job) return;
    std::lock_guard slot(job->slotMutex);
    job->cancelled = true;
    if (job->child) job->child->terminate();
  }

  void runJob(const QString& jobId, EngineRun run, const std::shared_ptr<Job>& job) {
    // The GPU is tried first. Any failure other than a cancel leads to a second run with "-ng",
    // announced by a progress event at 0 with device "cpu".
    run.gpu = true;
    RunResult result = engineRun(jobId, run, *job);
    if (!result.segments && result.error != kCancelled) {
      emitProgress(jobId, 0, QStringLiteral("cpu"));
      run.gpu = false;
      result = engineRun(jobId, run, *job);
    }
    {
      std::lock_guard lock(jobsMutex_);
      // Only this job's own entry is erased, so a newer job under the same id stays cancellable.
      if (auto it = jobs_.find(jobId); it != jobs_.end() && it->second == job) jobs_.erase(it);
    }
    // The done event always carries segments, device, error and cancelled, with null for the ones
    // that do not apply.
    QJsonObject done{{"jobId", jobId}};
    if (result.segments) {
      QJsonArray list;
      for (const Segment& s : *result.segments)
        list.append(QJsonObject{{"start", double(s.start)}, {"end", double(s.end)}, {"text", s.text}});
      done.insert("segments", list);
      done.insert("device", result.device);
      done.insert("error", QJsonValue());
      done.insert("cancelled", false);
    } else {
      done.insert("segments", QJsonValue());
      done.insert("device", QJsonValue());
      done.insert("error", result.error);
      done.insert("cancelled", result.error == kCancelled);
    }
    events_.emitTo(kMainWindow, kDoneEvent, done);
  }

  void emitProgress(const QString& jobId, int pct, const QString& device) {
    events_.emitTo(kMainWindow, kProgressEvent,
                   QJsonObject{{"jobId", jobId}, {"pct", pct}, {"device", device.isEmpty() ? QJsonValue() : device}});
  }

  // The file name the engine's output gets: the job id when it is a plain name, else a digest
  // of it, so that no id can point the output anywhere else.
  static QString outputName(const QString& jobId) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,80}$"));
    // "job-1" is used as it is; an id like "../x", or one longer than 80 characters, becomes its
    // 64-character SHA-256 hex.
    if (plain.match(jobId).hasMatch()) return jobId;
    return QString::fromLatin1(QCryptographicHash::hash(jobId.toUtf8(), QCryptographicHash::Sha256).toHex());
  }

  RunResult engineRun(const QString& jobId, EngineRun run, Job& job) {
    // A cancel that came before this run, such as between the GPU and CPU runs, stops it before
    // any process starts.
    if (job.cancelled) return {std::nullopt, kCancelled, {}};
    const QString work = QDir(config_.dataDir).filePath(QStringLiteral("whisper/tmp"));
    std::error_code ec;
    std::filesystem::create_directories(fsPath(work), ec);
    if (ec) return {std::nullopt, systemError(ec), {}};
    run.outputBase = QDir(work).filePath(outputName(jobId));
    const QString jsonPath = run.outputBase + QStringLiteral(".json");
    // The engine exits with success without writing anything for some bad inputs: only a file
    // written by this run counts.
    std::filesystem::remove(fsPath(jsonPath), ec);
    // A missing file is not an error for remove, so only a real failure to delete ends the run.
    if (ec) return {std::nullopt, systemError(ec), {}};

    QString startError;
    std::shared_ptr<ChildProcess> child =
        startChild(enginePath(), engineArguments(run), config_.engineDir, &startError);
    // startError holds the reason that startChild gave.
    if (!child) return {std::nullopt, QStringLiteral("Não deu para iniciar o whisper: ") + startError, {}};
    {
      std::lock_guard slot(job.slotMutex);
      job.child = child;
      // Checked after storing the child, because a cancel between the check at the start and this
      // point found no child to terminate.
      if (job.cancelled) child->terminate();
    }

    // A CPU run knows its device from the start; a GPU run waits for the engine to name one.
    QString device = run.gpu ? QString() : QStringLiteral("cpu");
    Tail tail;
    while (std::optional<QString> line = child->readLine()) {
      const Line l = classifyLine(*line);
      // Only the first device line counts; later Gpu or Cpu lines fall through every branch and
      // are ignored.
      if (device.isEmpty() && (l.kind == Line::Kind::Gpu || l.kind == Line::Kind::Cpu)) {
        device = l.kind == Line::Kind::Gpu ? QStringLiteral("gpu") : QStringLiteral("cpu");
        emitProgress(jobId, 0, device);
      } else if (l.kind == Line::Kind::Progress) {
        emitProgress(jobId, l.pct, device);
      } else if (l.kind == Line::Kind::Other) {
        // Only Other lines feed the tail, so progress and device lines never appear in the error
        // message.
        tail.add(*line);
      }
    }
    child->waitEnded();
    {
      std::lock_guard slot(job.slotMutex);
      // The child is cleared under the lock before it is released, so a late cancelJob no longer
      // reaches it.
      job.child.reset();
    }
    const std::optional<int> exitCode = child->release();
    // A cancelled run reports cancelled whatever the exit code, and leaves no output file behind.
    if (job.cancelled) {
      QFile::remove(jsonPath);
      return {std::nullopt, kCancelled, {}};
    }
    // A missing exit code, a nonzero one, or no JSON from this run all count as an error, with the
    // kept lines appended after a space.
    if (!exitCode || *exitCode != 0 || !QFileInfo(jsonPath).isFile()) {
      const QString lines = tail.joined();
      return {
          std::nullopt, QStringLiteral("O whisper parou com erro.") + (lines.isEmpty() ? QString() : " " + lines), {}};
    }
    QFile file(jsonPath);
    if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, file.errorString(), {}};
    const QByteArray json = file.readAll();
    file.close();
    // The output file is deleted once read, so the work folder does not keep transcripts.
    file.remove();

    QFile audio(run.audio);
    std::optional<std::int64_t> duration;
    // Only the first 64 KiB are read for the header; when the audio cannot be opened or read as a
    // WAV, duration stays null and times are not clamped.
    if (audio.open(QIODevice::ReadOnly)) duration = wavDurationMs(audio.read(65536), audio.size());
    QString parseError;
    auto segments = readTranscript(json, config_.transcriptFilter, duration, &parseError);
    if (!segments) return {std::nullopt, QStringLiteral("Resposta inválida do whisper: ") + parseError, {}};
    // When the engine never named its device, the mode of this run decides it.
    return {
        std::move(segments), {}, device.isEmpty() ? (run.gpu ? QStringLiteral("gpu") : QStringLiteral("cpu")) : device};
  }

 private:
  bridge::EventHub& events_;
  Config config_;
  std::mutex downloadsMutex_;
  std::map<QString, std::shared_ptr<Download>> downloads_;
  std::mutex vadMutex_;
  std::mutex jobsMutex_;
  std::map<QString, std::shared_ptr<Job>> jobs_;
};

}  // namespace

Config defaultConfig(const QString& dataDir) {
  Config c;
  c.dataDir = dataDir;
  // On Windows the application's resource directory; here the executable's folder.
  c.engineDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("whisper"));
  const QString hub = qEnvironmentVariable("NUVRA_MODEL_HUB");
  // An empty or unset NUVRA_MODEL_HUB leaves the default hub.
  c.hubUrl = hub.isEmpty() ? QString::fromLatin1(kDefaultHub) : hub;
  c.transcriptFilter = QStringLiteral(NUVRA_TRANSCRIPT_FILTER);
  // The function itself is stored, so startJob asks for the core count at each job.
  c.cores = logicalCores;
  return c;
}

namespace {
QString hubBase(const Config& config) {
  QString base = config.hubUrl;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}
}  // namespace

QString modelUrl(const Config& config, const QString& file) {
  return hubBase(config) + QStringLiteral("/ggerganov/whisper.cpp/resolve/main/") + file;
}

QString vadUrl(const Config& config) {
  return hubBase(config) + QStringLiteral("/ggml-org/whisper-vad/resolve/main/") + QLatin1String(kVadFile);
}

void registerCommands(bridge::CommandRegistry& registry, bridge::EventHub& events, Config config) {
  // One Service is shared by every command below, so the download and job maps are common to all
  // calls.
  auto service = std::make_shared<Service>(events, std::move(config));
  const QStringList mainOnly = {QString::fromLatin1(kMainWindow)};
  // The three events are declared before any command that sends them is added.
  registry.addEvent(kDownloadEvent, bridge::EventTarget::Main);
  registry.addEvent(kProgressEvent, bridge::EventTarget::Main);
  registry.addEvent(kDoneEvent, bridge::EventTarget::Main);

  // info and remove run as Async; download and transcribe run on a Worker but return as soon as
  // their own thread is started; the cancels run on Main and only set flags or terminate a child.
  registry.add(
      "whisper_info", ThreadKind::Async, {}, [service](const Args&, const CallContext&) { return service->info(); },
      mainOnly);
  registry.add(
      "whisper_download", ThreadKind::Worker, {{"id", ArgType::Text}},
      [service](const Args& a, const CallContext&) { return service->startDownload(a.text("id")); }, mainOnly);
  registry.add(
      "whisper_cancel_download", ThreadKind::Main, {{"id", ArgType::Text}},
      [service](const Args& a, const CallContext&) {
        // Returns success even when no download with that id is running.
        service->cancelDownload(a.text("id"));
        return CommandResult::ok();
      },
      mainOnly);
  registry.add(
      "whisper_remove_model", ThreadKind::Async, {{"id", ArgType::Text}},
      [service](const Args& a, const CallContext&) { return service->removeModel(a.text("id")); }, mainOnly);
  registry.add(
      "whisper_transcribe", ThreadKind::Worker, {{"args", ArgType::Object}},
      [service](const Args& a, const CallContext&) { return service->startJob(a.object("args")); }, mainOnly);
  registry.add(
      "whisper_cancel", ThreadKind::Main, {{"jobId", ArgType::Text}},
      [service](const Args& a, const CallContext&) {
        // Returns success even when no job with that id exists or it has already finished.
        service->cancelJob(a.text("jobId"));
        return CommandResult::ok();
      },
      mainOnly);
}

}  // namespace nuvra::transcribe
