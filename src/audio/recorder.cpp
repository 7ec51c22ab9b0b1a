#include "recorder.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

namespace nuvra::audio {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kLoopPeriod = std::chrono::milliseconds(50);
constexpr std::int64_t kSafetyLag = 4800;    // 0.3 s behind real time while recording
constexpr std::size_t kCallbackCap = 80000;  // 5 s waiting in a source
constexpr std::size_t kPassCap = 20800;      // 1.3 s left in a source after a pass
constexpr auto kTickInterval = std::chrono::milliseconds(200);

const QString kBusy = QStringLiteral("Já existe uma gravação em andamento.");

// Raises a level to `value` when that is higher. Levels are never negative, so comparing
// the floats is enough and the loop ends as soon as the stored one is not lower.
void raise(std::atomic<float>& level, float value) {
  float current = level.load();
  while (value > current && !level.compare_exchange_weak(current, value)) {
  }
}

}  // namespace

// One capture source: its stream, what it delivered at 16 kHz and its peak since the last tick.
struct Source {
  std::mutex mutex;
  std::deque<float> queue;
  std::optional<Resampler> resampler;
  StreamFormat format;
  std::atomic<float> level{0};
  std::unique_ptr<CaptureStream> stream;
  std::atomic<bool> failed{false};  // its stream stopped delivering; it is opened again when it can be
};

struct Recorder::Recording {
  QString rel;
  QString path;
  RecordOptions options;

  std::atomic<bool> paused{false};
  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> elapsedMs{0};
  Source mic;
  Source system;

  std::mutex errorMutex;
  std::optional<QString> deviceError;

  // The opening's one report to the command that waits for it.
  std::mutex startMutex;
  std::condition_variable startChanged;
  bool reported = false;
  bool abandoned = false;  // the command stopped waiting: a late opening cleans up after itself
  StartResult startResult;

  std::thread thread;
  StopResult result;
  bool crashed = false;
};

namespace {

using Recording = Recorder::Recording;

struct Emitter {
  std::shared_ptr<Recorder::Emit> send;
  std::shared_ptr<std::mutex> mutex;
  void operator()(const QString& event, const QJsonValue& payload) const {
    std::lock_guard lock(*mutex);
    if (*send) (*send)(event, payload);
  }
};

StreamCallbacks callbacksFor(Recording* rec, Source* src) {
  StreamCallbacks callbacks;
  callbacks.data = [rec, src](const unsigned char* data, std::size_t frames) {
    if (rec->paused.load()) return;
    float peak;
    {
      std::lock_guard lock(src->mutex);
      peak = feedFrames(data, frames, src->format.channels, *src->format.format, *src->resampler, src->queue);
      capQueue(src->queue, kCallbackCap);
    }
    raise(src->level, std::min(1.0f, peak));
  };
  callbacks.error = [rec, src](const QString& error) {
    src->failed = true;
    std::lock_guard lock(rec->errorMutex);
    rec->deviceError = error;
  };
  return callbacks;
}

// Keeps an opened stream when the recorder takes its format; else answers why not.
QString adopt(Source& src, Opened opened) {
  if (!opened.stream) return opened.error;
  const StreamFormat format = opened.stream->format();
  if (!format.format || format.channels < 1 || format.rate < 1)
    return QStringLiteral("Formato de áudio não suportado: %1").arg(format.formatName);
  std::lock_guard lock(src.mutex);
  src.format = format;
  src.resampler.emplace(format.rate);
  src.stream = std::move(opened.stream);
  return {};
}

// Opens the microphone, as far as it opens; the warnings say why not.
void openMic(Recording& rec, AudioSystem* system, const QString& connectError, QStringList& warnings) {
  if (!system) {
    warnings << QStringLiteral("Não deu para usar o microfone: ") + connectError;
    return;
  }
  const QString& chosen = rec.options.micName;
  std::optional<QString> device;
  if (!chosen.isEmpty()) {
    for (const QString& name : system->inputs())
      if (name == chosen) {
        device = name;
        break;
      }
    // On this platform the fallback is the desktop's default microphone, not Windows'.
    if (!device) warnings << QStringLiteral("O microfone escolhido não foi encontrado; usando o padrão do sistema.");
  }
  if (!device) device = system->defaultInput();
  if (!device) {
    warnings << QStringLiteral("Nenhum microfone encontrado.");
    return;
  }
  const QString error = adopt(rec.mic, system->openInput(*device, callbacksFor(&rec, &rec.mic)));
  if (!error.isEmpty()) warnings << QStringLiteral("Não deu para usar o microfone: ") + error;
}

// Opens the capture of what the default output plays; the warnings say why not.
void openSystemSound(Recording& rec, AudioSystem* system, const QString& connectError, QStringList& warnings) {
  if (!system) {
    warnings << QStringLiteral("Não deu para gravar o áudio do sistema: ") + connectError;
  } else if (!system->hasDefaultOutput()) {
    warnings << QStringLiteral("Nenhuma saída de áudio encontrada para gravar o som do sistema.");
  } else {
    const QString error = adopt(rec.system, system->openLoopback(callbacksFor(&rec, &rec.system)));
    if (!error.isEmpty()) warnings << QStringLiteral("Não deu para gravar o áudio do sistema: ") + error;
  }
}

void openSources(Recording& rec, AudioSystem* system, const QString& connectError, QStringList& warnings) {
  if (rec.options.mic) openMic(rec, system, connectError, warnings);
  if (rec.options.system) openSystemSound(rec, system, connectError, warnings);
}

// Sources whose device went away (unplugged, the sound server restarted) are opened again
// on a new connection once they can be, so that a meeting does not stay silent for its
// remaining hour. Their gap is silence; the one warning was already given.
class Reopener {
 public:
  Reopener(Recording& rec, const AudioSystemFactory& connect) : rec_(rec), connect_(connect) {}
  ~Reopener() {
    // The streams go before the connections they belong to.
    rec_.mic.stream.reset();
    rec_.system.stream.reset();
  }

  void pass(Clock::time_point now) {
    if (!rec_.mic.failed && !rec_.system.failed) {
      seen_.reset();
      return;
    }
    // A restarting server needs a moment before its devices and defaults are back.
    if (!seen_) seen_ = now;
    if (now - *seen_ < kSettle || now - last_ < kRetryInterval) return;
    last_ = now;
    QString ignored;
    std::unique_ptr<AudioSystem> system = connect_(&ignored);
    if (!system) return;
    bool used = false;
    for (auto [src, other, open] :
         {std::tuple{&rec_.mic, &rec_.system, &openMic}, std::tuple{&rec_.system, &rec_.mic, &openSystemSound}}) {
      if (!src->failed) continue;
      src->stream.reset();
      QStringList warnings;
      open(rec_, system.get(), {}, warnings);
      if (!src->stream || !src->stream->start().isEmpty()) {
        src->stream.reset();
        continue;
      }
      // Lined up with the other source, which is kept that far behind the wall clock.
      std::size_t behind = 0;
      {
        std::lock_guard lock(other->mutex);
        behind = other->queue.size();
      }
      {
        std::lock_guard lock(src->mutex);
        src->queue.assign(behind, 0.0f);
      }
      src->failed = false;
      used = true;
    }
    if (used) systems_.push_back(std::move(system));
  }

  std::vector<std::unique_ptr<AudioSystem>>& systems() { return systems_; }

 private:
  static constexpr auto kRetryInterval = std::chrono::seconds(2);
  static constexpr auto kSettle = std::chrono::milliseconds(1500);
  Recording& rec_;
  const AudioSystemFactory& connect_;
  std::vector<std::unique_ptr<AudioSystem>> systems_;
  Clock::time_point last_ = Clock::now();
  std::optional<Clock::time_point> seen_;  // when the recording thread first saw a source failed
};

// Opens everything and reports to the waiting command. False when the recording does not go on.
bool open(Recording& rec, AudioSystem* system, const QString& connectError, WavWriter& wav) {
  QStringList warnings;
  QString error;
  openSources(rec, system, connectError, warnings);
  if (!rec.mic.stream && !rec.system.stream) {
    error = warnings.isEmpty() ? QStringLiteral("Nenhuma fonte de áudio escolhida.") : warnings.join(QLatin1Char(' '));
  }
  for (Source* src : {&rec.mic, &rec.system}) {
    if (!error.isEmpty() || !src->stream) continue;
    const QString failed = src->stream->start();
    if (!failed.isEmpty()) error = QStringLiteral("Não deu para iniciar a gravação: ") + failed;
  }
  if (error.isEmpty()) {
    const QString failed = wav.create(rec.path);
    if (!failed.isEmpty()) error = QStringLiteral("Não deu para criar o arquivo de áudio: ") + failed;
  }

  std::lock_guard lock(rec.startMutex);
  if (rec.abandoned) {
    if (error.isEmpty()) {
      wav.finish();
      QFile::remove(rec.path);
    }
    return false;
  }
  rec.reported = true;
  rec.startResult = error.isEmpty() ? StartResult{warnings, {}} : StartResult{std::nullopt, error};
  rec.startChanged.notify_all();
  return error.isEmpty();
}

// Every pass brings the file up to the wall clock (less the safety lag while recording);
// returns the error that ended the recording, if any.
QString loop(Recording& rec, WavWriter& wav, const Emitter& send, const RecorderTimings& timings, Reopener& reopener) {
  std::int64_t elapsedNs = 0;
  auto last = Clock::now();
  auto lastTick = last, lastRefresh = last;
  bool warned = false;
  std::vector<float> mic, sys;
  std::vector<std::int16_t> mixed;
  for (;;) {
    std::this_thread::sleep_for(kLoopPeriod);
    const bool stopping = rec.stop.load();
    const bool paused = rec.paused.load();
    const auto now = Clock::now();
    if (!paused) elapsedNs += std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count();
    last = now;

    // While paused the file catches up with the time recorded before the pause, so the last
    // moments before it are kept; what arrives after that is thrown away below.
    std::int64_t target = elapsedNs * kOutputRate / 1000000000;
    if (!stopping && !paused) target = std::max<std::int64_t>(0, target - kSafetyLag);
    const auto written = static_cast<std::int64_t>(wav.samples());
    if (written < target) {
      const auto k = static_cast<std::size_t>(target - written);
      for (auto [src, out] : {std::pair{&rec.mic, &mic}, std::pair{&rec.system, &sys}}) {
        if (!src->stream) {
          out->assign(k, 0.0f);
          continue;
        }
        std::lock_guard lock(src->mutex);
        takeFront(src->queue, k, *out);
        capQueue(src->queue, kPassCap);
      }
      mixed.resize(k);
      for (std::size_t j = 0; j < k; ++j) mixed[j] = mixSample(mic[j], sys[j]);
      const QString error = wav.append(mixed.data(), k);
      if (!error.isEmpty()) return QStringLiteral("Erro ao gravar o áudio: ") + error;
    }
    if (paused) {
      for (Source* src : {&rec.mic, &rec.system}) {
        std::lock_guard lock(src->mutex);
        src->queue.clear();
      }
    }
    rec.elapsedMs.store(elapsedNs / 1000000);

    if (now - lastTick >= kTickInterval) {
      lastTick = now;
      send(QString::fromLatin1(kTickEvent), QJsonObject{{"rel", rec.rel},
                                                        {"elapsedMs", static_cast<double>(elapsedNs / 1000000)},
                                                        {"paused", paused},
                                                        {"mic", static_cast<double>(rec.mic.level.exchange(0))},
                                                        {"sys", static_cast<double>(rec.system.level.exchange(0))}});
    }
    if (!warned) {
      std::optional<QString> error;
      {
        std::lock_guard lock(rec.errorMutex);
        error = std::exchange(rec.deviceError, std::nullopt);
      }
      if (error) {
        warned = true;
        send(QString::fromLatin1(kWarningEvent), QStringLiteral("Problema no dispositivo de áudio: ") + *error);
      }
    }
    if (now - lastRefresh >= timings.headerRefresh) {
      lastRefresh = now;
      const QString error = wav.refreshHeader();
      if (!error.isEmpty()) return QStringLiteral("Erro ao gravar o áudio: ") + error;
    }
    if (stopping) return {};
    reopener.pass(now);
  }
}

void run(const std::shared_ptr<Recording>& rec, const AudioSystemFactory& connect, const Emitter& send,
         const RecorderTimings& timings) {
  WavWriter wav;
  Reopener reopener(*rec, connect);
  QString connectError;
  std::unique_ptr<AudioSystem> system = connect(&connectError);
  AudioSystem* first = system.get();
  if (system) reopener.systems().push_back(std::move(system));
  if (!open(*rec, first, connectError, wav)) return;

  const QString loopError = loop(*rec, wav, send, timings, reopener);
  rec->mic.stream.reset();
  rec->system.stream.reset();
  const std::int64_t samples = static_cast<std::int64_t>(wav.samples());
  const QString closeError = wav.finish();
  if (!loopError.isEmpty()) {
    rec->result = {std::nullopt, loopError, {}};
  } else if (!closeError.isEmpty()) {
    rec->result = {std::nullopt, QStringLiteral("Erro ao fechar o arquivo de áudio: ") + closeError, {}};
  } else {
    rec->result = {WavInfo{samples / 16, QFileInfo(rec->path).size()}, {}, {}};
  }
}

}  // namespace

Recorder::Recorder(AudioSystemFactory connect, Emit send, RecorderTimings timings)
    : connect_(std::move(connect)),
      send_(std::make_shared<Emit>(std::move(send))),
      sendMutex_(std::make_shared<std::mutex>()),
      timings_(timings) {}

Recorder::~Recorder() {
  {
    // The event hub may already be gone: nothing is emitted from here on.
    std::lock_guard lock(*sendMutex_);
    *send_ = nullptr;
  }
  std::shared_ptr<Recording> rec;
  {
    std::lock_guard lock(slotMutex_);
    rec = std::exchange(active_, nullptr);
  }
  if (rec) {
    rec->stop = true;
    rec->thread.join();
  }
}

StartResult Recorder::start(const QString& path, const QString& rel, const RecordOptions& options) {
  {
    // Taken while the devices open too: two starts at once must not make two recordings.
    std::lock_guard lock(slotMutex_);
    if (active_ || starting_) return {std::nullopt, kBusy};
    starting_ = true;
  }
  auto rec = std::make_shared<Recording>();
  rec->rel = rel;
  rec->path = path;
  rec->options = options;
  const Emitter send{send_, sendMutex_};
  rec->thread = std::thread([rec, connect = connect_, send, timings = timings_] {
    try {
      run(rec, connect, send, timings);
    } catch (...) {
      rec->crashed = true;
      std::lock_guard lock(rec->startMutex);
      if (!rec->reported) {
        rec->reported = true;
        rec->startResult = {std::nullopt, QStringLiteral("A gravação parou com erro.")};
        rec->startChanged.notify_all();
      }
    }
  });

  StartResult result;
  bool late = false;
  {
    std::unique_lock lock(rec->startMutex);
    if (!rec->startChanged.wait_for(lock, timings_.startTimeout, [&] { return rec->reported; })) {
      rec->abandoned = true;
      rec->stop = true;
      late = true;
    } else {
      result = rec->startResult;
    }
  }
  if (late) {
    rec->thread.detach();
    result = {std::nullopt, QStringLiteral("O dispositivo de áudio não respondeu.")};
  } else if (!result.warnings) {
    rec->thread.join();
  }
  std::lock_guard lock(slotMutex_);
  starting_ = false;
  if (result.warnings) active_ = rec;
  return result;
}

void Recorder::setPaused(bool paused) {
  std::lock_guard lock(slotMutex_);
  if (active_) active_->paused = paused;
}

StopResult Recorder::stop() {
  std::shared_ptr<Recording> rec;
  {
    std::lock_guard lock(slotMutex_);
    rec = std::exchange(active_, nullptr);
  }
  if (!rec) return {std::nullopt, QStringLiteral("Nenhuma gravação em andamento."), {}};
  rec->stop = true;
  rec->thread.join();
  if (rec->crashed) return {std::nullopt, QStringLiteral("A gravação parou com erro."), {}};
  StopResult result = rec->result;
  result.rel = rec->rel;
  return result;
}

std::optional<RecorderStatus> Recorder::status() const {
  std::lock_guard lock(slotMutex_);
  if (!active_) return std::nullopt;
  return RecorderStatus{active_->rel, active_->elapsedMs.load(), active_->paused.load()};
}

}  // namespace nuvra::audio
