// Capture through the desktop's sound server with libpulse: PulseAudio, or PipeWire's pulse
// server, which speaks the same protocol. A threaded main loop runs the connection; every
// call into libpulse holds its lock, and the callbacks run on its thread with the lock held.
// (The Windows mapping of each operation is written beside the interface, in capture.h.)
#include "../capture.h"

#include <pulse/pulseaudio.h>

#include <memory>
#include <string>
#include <vector>

namespace nuvra::audio {

namespace {

// The main loop and the context, shared by the system object and its streams so that
// whichever goes last takes them down.
struct Connection {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;

  ~Connection() {
    if (!loop) return;
    if (context) {
      pa_threaded_mainloop_lock(loop);
      pa_context_set_state_callback(context, nullptr, nullptr);
      pa_context_disconnect(context);
      pa_context_unref(context);
      pa_threaded_mainloop_unlock(loop);
    }
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
  }

  QString lastError() const { return QString::fromUtf8(pa_strerror(pa_context_errno(context))); }
  bool alive() const { return pa_context_get_state(context) == PA_CONTEXT_READY; }

  // Waits (lock held) for an operation to end; false when there was none to wait for.
  bool await(pa_operation* op) {
    if (!op) return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop);
    pa_operation_unref(op);
    return true;
  }
};

class Lock {
 public:
  explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~Lock() { pa_threaded_mainloop_unlock(loop_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

struct SourceRecord {
  std::string name;
  QString description;
  bool monitor = false;
  pa_sample_spec sampleFormat{};
  pa_channel_map map{};
};

struct Defaults {
  std::string sink;
  std::string source;
};

// The format we ask the server for: the device's own when we take it, else 32-bit float
// at the device's rate and channels, converted by the server.
std::optional<SampleFormat> ownFormat(pa_sample_format_t f) {
  switch (f) {
    case PA_SAMPLE_U8: return SampleFormat::U8;
    case PA_SAMPLE_S16NE: return SampleFormat::S16;
    case PA_SAMPLE_S32NE: return SampleFormat::S32;
    case PA_SAMPLE_FLOAT32NE: return SampleFormat::F32;
    default: return std::nullopt;
  }
}

class PulseStream : public CaptureStream {
 public:
  PulseStream(std::shared_ptr<Connection> connection, StreamCallbacks callbacks)
      : c_(std::move(connection)), callbacks_(std::move(callbacks)) {}

  ~PulseStream() override {
    if (!stream_) return;
    Lock lock(c_->loop);
    closing_ = true;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }

  // Connects (lock held) to `source`, corked until start(). Empty on success.
  QString connect(const SourceRecord& source, const char* label) {
    pa_sample_spec wanted = source.sampleFormat;
    std::optional<SampleFormat> format = ownFormat(wanted.format);
    if (!format) {
      wanted.format = PA_SAMPLE_FLOAT32NE;
      format = SampleFormat::F32;
    }
    format_ = {static_cast<int>(wanted.rate), wanted.channels, format,
               QString::fromLatin1(pa_sample_format_to_string(wanted.format))};
    frameBytes_ = pa_frame_size(&wanted);
    const pa_channel_map* map = pa_channel_map_valid(&source.map) ? &source.map : nullptr;
    stream_ = pa_stream_new(c_->context, label, &wanted, map);
    if (!stream_) return c_->lastError();
    pa_stream_set_state_callback(stream_, &PulseStream::onState, this);
    pa_stream_set_read_callback(stream_, &PulseStream::onRead, this);
    // Small fragments: the server hands over about 20 ms at a time, so a stop loses nothing
    // that was played, and the loop finds its samples waiting.
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(20000, &wanted));
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    // Not moved to another device when this one goes away: that is reported, and the
    // recording goes on with silence for this source rather than with a surprise input.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, source.name.c_str(), &attr, flags) < 0) return c_->lastError();
    for (;;) {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_READY) {
        connected_ = true;
        return {};
      }
      if (!PA_STREAM_IS_GOOD(state)) return c_->lastError();
      pa_threaded_mainloop_wait(c_->loop);
    }
  }

  StreamFormat format() const override { return format_; }

  QString start() override {
    Lock lock(c_->loop);
    bool ok = false;
    struct Done {
      static void cb(pa_stream*, int success, void* data) {
        auto* self = static_cast<std::pair<bool*, pa_threaded_mainloop*>*>(data);
        *self->first = success != 0;
        pa_threaded_mainloop_signal(self->second, 0);
      }
    };
    std::pair<bool*, pa_threaded_mainloop*> done{&ok, c_->loop};
    if (!c_->await(pa_stream_cork(stream_, 0, &Done::cb, &done)) || !ok) return c_->lastError();
    return {};
  }

 private:
  static void onState(pa_stream* s, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    pa_threaded_mainloop_signal(self->c_->loop, 0);
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (self->closing_ || !self->connected_ || PA_STREAM_IS_GOOD(state)) return;
    const pa_context_state_t context = pa_context_get_state(self->c_->context);
    if (self->callbacks_.error)
      self->callbacks_.error(PA_CONTEXT_IS_GOOD(context)
                                 ? QStringLiteral("o dispositivo foi desconectado ou parou.")
                                 : QStringLiteral("o servidor de som parou (%1).").arg(self->c_->lastError()));
  }

  static void onRead(pa_stream* s, std::size_t, void* data) {
    auto* self = static_cast<PulseStream*>(data);
    const void* bytes = nullptr;
    std::size_t length = 0;
    while (pa_stream_peek(s, &bytes, &length) == 0 && length > 0) {
      // A hole (bytes null) is data the server lost; nothing to record from it.
      if (bytes && self->callbacks_.data)
        self->callbacks_.data(static_cast<const unsigned char*>(bytes), length / self->frameBytes_);
      pa_stream_drop(s);
    }
  }

  std::shared_ptr<Connection> c_;
  StreamCallbacks callbacks_;
  pa_stream* stream_ = nullptr;
  StreamFormat format_;
  std::size_t frameBytes_ = 1;
  bool closing_ = false;
  bool connected_ = false;  // errors before that are the opening's own
};

class PulseSystem : public AudioSystem {
 public:
  explicit PulseSystem(std::shared_ptr<Connection> connection) : c_(std::move(connection)) {}

  std::vector<QString> inputs() override {
    std::vector<QString> names;
    Lock lock(c_->loop);
    for (const SourceRecord& s : sources())
      if (!s.monitor) names.push_back(s.description);
    return names;
  }

  std::optional<QString> defaultInput() override {
    Lock lock(c_->loop);
    const std::string wanted = defaults().source;
    for (const SourceRecord& s : sources())
      if (s.name == wanted && !s.monitor) return s.description;
    return std::nullopt;
  }

  bool hasDefaultOutput() override {
    Lock lock(c_->loop);
    return !monitorOfDefaultSink().empty();
  }

  Opened openInput(const QString& name, StreamCallbacks callbacks) override {
    Lock lock(c_->loop);
    for (const SourceRecord& s : sources())
      if (!s.monitor && s.description == name) return open(s, "Nuvra: microfone", std::move(callbacks));
    return {nullptr, QStringLiteral("o dispositivo não está mais conectado.")};
  }

  Opened openLoopback(StreamCallbacks callbacks) override {
    Lock lock(c_->loop);
    // Named from the sink: PipeWire's server ignores the "@DEFAULT_MONITOR@" alias.
    const std::string monitor = monitorOfDefaultSink();
    for (const SourceRecord& s : sources())
      if (s.name == monitor) return open(s, "Nuvra: som do sistema", std::move(callbacks));
    return {nullptr, QStringLiteral("a saída de áudio não está mais conectada.")};
  }

 private:
  Opened open(const SourceRecord& source, const char* label, StreamCallbacks callbacks) {
    auto stream = std::make_unique<PulseStream>(c_, std::move(callbacks));
    const QString error = stream->connect(source, label);
    if (!error.isEmpty()) return {nullptr, error};
    return {std::move(stream), {}};
  }

  // All below run with the lock held.
  std::vector<SourceRecord> sources() {
    struct Acc {
      std::vector<SourceRecord> list;
      pa_threaded_mainloop* loop;
    } acc{{}, c_->loop};
    const auto cb = [](pa_context*, const pa_source_info* info, int eol, void* data) {
      auto* a = static_cast<Acc*>(data);
      if (eol || !info) {
        pa_threaded_mainloop_signal(a->loop, 0);
        return;
      }
      const QString description = QString::fromUtf8(info->description ? info->description : "");
      a->list.push_back({info->name, description.isEmpty() ? QString::fromUtf8(info->name) : description,
                         info->monitor_of_sink != PA_INVALID_INDEX, info->sample_spec, info->channel_map});
    };
    c_->await(pa_context_get_source_info_list(c_->context, cb, &acc));
    return acc.list;
  }

  Defaults defaults() {
    struct Acc {
      Defaults d;
      pa_threaded_mainloop* loop;
    } acc{{}, c_->loop};
    const auto cb = [](pa_context*, const pa_server_info* info, void* data) {
      auto* a = static_cast<Acc*>(data);
      if (info) {
        a->d.sink = info->default_sink_name ? info->default_sink_name : "";
        a->d.source = info->default_source_name ? info->default_source_name : "";
      }
      pa_threaded_mainloop_signal(a->loop, 0);
    };
    c_->await(pa_context_get_server_info(c_->context, cb, &acc));
    return acc.d;
  }

  std::string monitorOfDefaultSink() {
    const std::string sink = defaults().sink;
    if (sink.empty()) return {};
    struct Acc {
      std::string monitor;
      pa_threaded_mainloop* loop;
    } acc{{}, c_->loop};
    const auto cb = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
      auto* a = static_cast<Acc*>(data);
      if (eol || !info) {
        pa_threaded_mainloop_signal(a->loop, 0);
        return;
      }
      if (info->monitor_source_name) a->monitor = info->monitor_source_name;
    };
    c_->await(pa_context_get_sink_info_by_name(c_->context, sink.c_str(), cb, &acc));
    return acc.monitor;
  }

  std::shared_ptr<Connection> c_;
};

void onContextState(pa_context*, void* data) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(data), 0);
}

}  // namespace

std::unique_ptr<AudioSystem> connectSoundSystem(QString* error) {
  auto c = std::make_shared<Connection>();
  c->loop = pa_threaded_mainloop_new();
  if (!c->loop) {
    *error = QStringLiteral("não deu para preparar o áudio.");
    return nullptr;
  }
  c->context = pa_context_new(pa_threaded_mainloop_get_api(c->loop), "Nuvra");
  if (!c->context) {
    *error = QStringLiteral("não deu para preparar o áudio.");
    return nullptr;
  }
  pa_context_set_state_callback(c->context, &onContextState, c->loop);
  const QString unavailable = QStringLiteral("o servidor de som não está disponível (%1).");
  // Never start a sound server of our own: the desktop's is the one that hears the meeting.
  if (pa_context_connect(c->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    *error = unavailable.arg(c->lastError());
    return nullptr;
  }
  if (pa_threaded_mainloop_start(c->loop) < 0) {
    *error = QStringLiteral("não deu para preparar o áudio.");
    return nullptr;
  }
  {
    Lock lock(c->loop);
    for (;;) {
      const pa_context_state_t state = pa_context_get_state(c->context);
      if (state == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(state)) {
        *error = unavailable.arg(c->lastError());
        return nullptr;
      }
      pa_threaded_mainloop_wait(c->loop);
    }
  }
  return std::make_unique<PulseSystem>(std::move(c));
}

}  // namespace nuvra::audio
