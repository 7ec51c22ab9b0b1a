// The recorder's thread, paced by the real clock, over a sound system made of tone
// generators that deliver like a server does: buffers of ~10 ms in the device's own rate,
// channels and format, on a thread of their own.
#include "recorder.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <numbers>
#include <thread>

namespace nuvra::audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A simulated capture device: its name, native rate, channel count and sample format, plus the
// tone it plays and its peak level. An empty format stands for one the recorder cannot take, which
// is how the odd-format cases get their warning or error.
struct Device {
  QString name;
  int rate = 48000;
  int channels = 2;
  std::optional<SampleFormat> format = SampleFormat::F32;
  double hz = 440;
  double amplitude = 0.5;
};

// What a test changes while a stream plays.
struct Controls {
  // Zero means the device keeps its own tone. The stream reads this at the start of each 10 ms
  // block, so a change shows up within one block.
  std::atomic<double> micHz{0};  // when set, the microphone's tone from now on
  // Setting a flag makes the matching stream report one error and go silent. micLost also hides
  // the default microphone from FakeSystem, so it cannot be listed or reopened until the flag
  // clears.
  std::atomic<bool> micLost{false};
  std::atomic<bool> systemLost{false};
};

// Plays a sine tone on its own thread, pushing one block every 10 ms of real time in the device's
// own rate, channels and format, so the recorder has to convert everything as it would with real
// hardware.
class ToneStream : public CaptureStream {
 public:
  ToneStream(Device d, StreamCallbacks cb, Controls& controls, bool mic)
      : d_(std::move(d)), cb_(std::move(cb)), controls_(controls), mic_(mic) {}
  // Clearing the flag before joining lets play() leave its loop after its current sleep, at most
  // about 10 ms later.
  ~ToneStream() override {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  // The fourth field is a format name. With the device's format unset, the recorder's error ends
  // in it, as the odd-format cases expect.
  StreamFormat format() const override { return {d_.rate, d_.channels, d_.format, "s24le"}; }
  QString start() override {
    running_ = true;
    // Returns at once with no error; the data arrive later from this thread, as they would from a
    // server.
    thread_ = std::thread([this] { play(); });
    return {};
  }

 private:
  // Each turn fills one block of rate/100 frames and writes the same value to every channel. For
  // 44.1 kHz stereo 16-bit that is 441 frames of 4 bytes. The callback gets the frame count, not
  // the byte count.
  void play() {
    const int width = bytesPerSample(*d_.format);
    const std::size_t block = static_cast<std::size_t>(d_.rate / 100);
    std::vector<unsigned char> buffer(block * d_.channels * width);
    std::uint64_t frame = 0;
    double phase = 0;
    auto next = Clock::now();
    bool lost = false;
    while (running_) {
      std::atomic<bool>& gone = mic_ ? controls_.micLost : controls_.systemLost;
      // The loss is reported only on the first turn that sees it. After that the loop keeps
      // running but sends nothing, and since `lost` never resets, this stream stays silent even
      // when the flag clears; sound comes back only through a newly opened stream.
      if (gone && !lost) {
        lost = true;
        cb_.error("o dispositivo foi desconectado ou parou.");
      }
      if (!lost) {
        // Only the microphone follows micHz. The phase carries over between blocks, so a change of
        // frequency causes no jump in the wave.
        const double hz = mic_ && controls_.micHz > 0 ? controls_.micHz.load() : d_.hz;
        unsigned char* p = buffer.data();
        for (std::size_t f = 0; f < block; ++f, ++frame) {
          phase += 2 * std::numbers::pi * hz / d_.rate;
          const double v = d_.amplitude * std::sin(phase);
          for (int c = 0; c < d_.channels; ++c, p += width) {
            if (*d_.format == SampleFormat::F32) {
              const auto s = static_cast<float>(v);
              std::memcpy(p, &s, 4);
            } else {
              // 16-bit samples scale by 32767, so the 0.4 peak becomes 13107.
              const auto s = static_cast<std::int16_t>(std::lround(v * 32767));
              std::memcpy(p, &s, 2);
            }
          }
        }
        cb_.data(buffer.data(), block);
      }
      // Advancing a fixed deadline, instead of sleeping 10 ms from now, keeps the long-run
      // delivery rate at real time however long each block takes to build.
      next += 10ms;
      std::this_thread::sleep_until(next);
    }
  }

  Device d_;
  StreamCallbacks cb_;
  Controls& controls_;
  bool mic_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// An AudioSystem over one Desk's devices. Its listing, default input and output follow the shared
// Controls, so a device's loss and return are what the recorder sees when it tries to reopen.
struct FakeSystem : AudioSystem {
  std::vector<Device> inputList;
  std::optional<QString> defaultName;
  std::optional<Device> output;
  Controls* controls;

  // A lost microphone is the default one, unplugged: gone from the list until it is back.
  bool listed(const Device& d) const { return !(controls->micLost && defaultName && d.name == *defaultName); }
  std::vector<QString> inputs() override {
    std::vector<QString> names;
    for (const Device& d : inputList)
      if (listed(d)) names.push_back(d.name);
    return names;
  }
  std::optional<QString> defaultInput() override { return controls->micLost ? std::nullopt : defaultName; }
  bool hasDefaultOutput() override { return output.has_value() && !controls->systemLost; }
  // Names must match exactly, so a name that differs only in letter case fails here. The failure
  // is a null stream with an error text.
  Opened openInput(const QString& name, StreamCallbacks cb) override {
    for (const Device& d : inputList)
      if (d.name == name && listed(d)) return {std::make_unique<ToneStream>(d, std::move(cb), *controls, true), {}};
    return {nullptr, "sumiu"};
  }
  Opened openLoopback(StreamCallbacks cb) override {
    return {std::make_unique<ToneStream>(*output, std::move(cb), *controls, false), {}};
  }
};

// A desk with a USB headset (the default, 44.1 kHz stereo 16-bit) and a webcam microphone,
// and speakers at 48 kHz in 8 channels of float.
struct Desk {
  // The two inputs and the output play different tones (440, 300 and 1000 Hz) at 0.4, so Goertzel
  // checks can tell each source apart in the mixed file.
  std::vector<Device> inputs{{"Headset USB", 44100, 2, SampleFormat::S16, 440, 0.4},
                             {"Webcam", 32000, 1, SampleFormat::F32, 300, 0.4}};
  std::optional<QString> defaultInput = QString("Headset USB");
  std::optional<Device> output = Device{"Alto-falantes", 48000, 8, SampleFormat::F32, 1000, 0.4};
  std::optional<QString> connectError;  // the server is not there
  std::chrono::milliseconds connectDelay{0};
};

class RecorderTest : public testing::Test {
 protected:
  // Each call of the factory waits connectDelay, then builds a fresh FakeSystem from its copy of
  // the desk, sharing this fixture's Controls. With connectError set, it reports that text and
  // returns no system.
  std::unique_ptr<Recorder> make(Desk desk, RecorderTimings timings = {}) {
    return std::make_unique<Recorder>(
        [this, desk](QString* error) -> std::unique_ptr<AudioSystem> {
          std::this_thread::sleep_for(desk.connectDelay);
          if (desk.connectError) {
            *error = *desk.connectError;
            return nullptr;
          }
          auto s = std::make_unique<FakeSystem>();
          s->inputList = desk.inputs;
          s->defaultName = desk.defaultInput;
          s->output = desk.output;
          s->controls = &controls;
          return s;
        },
        [this](const QString& event, const QJsonValue& payload) {
          // Events arrive from the recorder's thread, so the list is guarded. Each event is
          // stamped on arrival so the tick test can check the spacing.
          std::lock_guard lock(eventsMutex);
          events.push_back({event, payload, Clock::now()});
        },
        timings);
  }

  QString path(const QString& name = "reuniao.wav") {
    const QString p = dir.filePath(name);
    QFile f(p);
    // Opening write-only truncates, leaving an empty file of that name as start() requires. A
    // second call with the same name empties it again.
    f.open(QIODevice::WriteOnly);  // the command reserves the name with an empty file
    return p;
  }

  struct Event {
    QString name;
    QJsonValue payload;
    Clock::time_point at;
  };
  std::vector<Event> eventsNamed(const QString& name) {
    std::lock_guard lock(eventsMutex);
    std::vector<Event> out;
    for (const Event& e : events)
      if (e.name == name) out.push_back(e);
    return out;
  }

  QTemporaryDir dir;
  Controls controls;
  std::mutex eventsMutex;
  std::vector<Event> events;
};

// Skips the 44-byte header and reads the rest as little-endian 16-bit samples scaled to [-1, 1).
// This relies on the data chunk following the header directly, as wavHeader lays it out.
std::vector<float> samplesOf(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  const QByteArray b = f.readAll();
  std::vector<float> out;
  for (qsizetype i = 44; i + 1 < b.size(); i += 2)
    out.push_back(qFromLittleEndian<std::int16_t>(b.constData() + i) / 32768.0f);
  return out;
}

// Amplitude of `hz` in 16 kHz samples [from, to) (Goertzel).
double tone(const std::vector<float>& x, double hz, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  to = std::min(to, x.size());
  // The Goertzel recurrence with coefficient 2cos(w). For a sine of amplitude A over N samples,
  // the final power is about (A·N/2)², so 2·sqrt(power)/N gives back A, about 0.4 for these tones.
  // The max with 0 keeps rounding from going below zero.
  const double w = 2 * std::numbers::pi * hz / 16000, coeff = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double s0 = x[i] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coeff * s1 * s2)) / static_cast<double>(to - from);
}

TEST_F(RecorderTest, MixesBothSourcesFromTheirOwnFormatsIntoAFileAsLongAsTheWallClock) {
  auto rec = make(Desk{});
  const QString p = path();
  const auto started = Clock::now();
  const StartResult s = rec->start(p, "notes/n1/reuniao.wav", {true, true, {}});
  ASSERT_TRUE(s.warnings) << s.error.toStdString();
  EXPECT_TRUE(s.warnings->isEmpty());
  std::this_thread::sleep_for(1500ms);
  const StopResult r = rec->stop();
  const auto wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  ASSERT_TRUE(r.info) << r.error.toStdString();
  EXPECT_EQ(r.rel, "notes/n1/reuniao.wav");
  // The file's length must match the wall-clock time between start and stop, within 250 ms.
  EXPECT_NEAR(static_cast<double>(r.info->durationMs), static_cast<double>(wallMs), 250);
  // The duration counts whole milliseconds of the samples written.
  EXPECT_GE(r.info->size, 44 + r.info->durationMs * 32);
  EXPECT_LT(r.info->size, 44 + (r.info->durationMs + 1) * 32);

  const WavProbe probe = probeWav(p);
  ASSERT_TRUE(probe.info);
  EXPECT_EQ(probe.info->durationMs, r.info->durationMs);
  const std::vector<float> x = samplesOf(p);
  // Both tones, at their strength, in the middle of the file; nothing at a third frequency.
  EXPECT_NEAR(tone(x, 440, 4000, 20000), 0.4, 0.1);
  EXPECT_NEAR(tone(x, 1000, 4000, 20000), 0.4, 0.1);
  EXPECT_LT(tone(x, 700, 4000, 20000), 0.02);
}

TEST_F(RecorderTest, OpeningWarnsAboutWhatItCouldNotUseAndFailsWhenNothingOpened) {
  Desk noMic;
  noMic.inputs.clear();
  noMic.defaultInput.reset();
  Desk noOutput;
  noOutput.output.reset();
  Desk oddFormat;
  oddFormat.inputs[0].format.reset();
  Desk noServer;
  noServer.connectError = "o servidor de som não está disponível (Connection refused).";
  struct Case {
    const char* what;
    Desk desk;
    RecordOptions options;
    std::optional<QStringList> warnings;  // none: the start fails with `error`
    QString error;
  };
  // Each case gives a desk and the sources asked for, then either the exact warnings of a
  // successful start or the exact error of a failed one. Without a server, both sources' errors
  // are joined into one message.
  const Case cases[] = {
      {"both sources, no microphone: the system sound alone",
       noMic,
       {true, true, {}},
       QStringList{"Nenhum microfone encontrado."},
       {}},
      {"only the system sound, no output",
       noOutput,
       {false, true, {}},
       std::nullopt,
       "Nenhuma saída de áudio encontrada para gravar o som do sistema."},
      {"chosen microphone differs in letter case",
       Desk{},
       {true, false, "headset usb"},
       QStringList{"O microfone escolhido não foi encontrado; usando o padrão do sistema."},
       {}},
      {"chosen microphone exists", Desk{}, {true, true, "Webcam"}, QStringList{}, {}},
      {"both sources off", Desk{}, {false, false, {}}, std::nullopt, "Nenhuma fonte de áudio escolhida."},
      {"microphone in a format not taken, with the system sound",
       oddFormat,
       {true, true, {}},
       QStringList{"Não deu para usar o microfone: Formato de áudio não suportado: s24le"},
       {}},
      {"microphone in a format not taken, alone",
       oddFormat,
       {true, false, {}},
       std::nullopt,
       "Não deu para usar o microfone: Formato de áudio não suportado: s24le"},
      {"no sound server",
       noServer,
       {true, true, {}},
       std::nullopt,
       "Não deu para usar o microfone: o servidor de som não está disponível (Connection refused). "
       "Não deu para gravar o áudio do sistema: o servidor de som não está disponível (Connection refused)."},
  };
  // Each case gets a fresh recorder so that no case's slot affects the next. Successful starts are
  // stopped to check that the file finishes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rec = make(c.desk);
    const StartResult s = rec->start(path(), "r.wav", c.options);
    ASSERT_EQ(s.warnings.has_value(), c.warnings.has_value()) << s.error.toStdString();
    if (c.warnings) {
      EXPECT_EQ(*s.warnings, *c.warnings);
      EXPECT_TRUE(rec->status());
      EXPECT_TRUE(rec->stop().info);
    } else {
      EXPECT_EQ(s.error, c.error);
      EXPECT_FALSE(rec->status()) << "a failed start leaves the slot empty";
    }
  }
}

TEST_F(RecorderTest, ThePickedMicrophoneIsTheOneRecorded) {
  auto rec = make(Desk{});
  const QString p = path();
  ASSERT_TRUE(rec->start(p, "r.wav", {true, false, "Webcam"}).warnings);
  std::this_thread::sleep_for(900ms);
  ASSERT_TRUE(rec->stop().info);
  const std::vector<float> x = samplesOf(p);
  // Samples 2000 to 9000 are 0.125 s to 0.56 s. The webcam's 300 Hz must be there, and both the
  // headset's 440 Hz and the speakers' 1000 Hz absent, since the system sound was off.
  EXPECT_GT(tone(x, 300, 2000, 9000), 0.25);
  EXPECT_LT(tone(x, 440, 2000, 9000), 0.02);
  EXPECT_LT(tone(x, 1000, 2000, 9000), 0.02);
}

TEST_F(RecorderTest, PausedTimeIsNotRecordedAndSoundDuringThePauseIsDropped) {
  auto rec = make(Desk{});
  const QString p = path();
  ASSERT_TRUE(rec->start(p, "r.wav", {true, false, {}}).warnings);
  std::this_thread::sleep_for(1000ms);
  rec->setPaused(true);
  // Changed only after pausing, so any 1500 Hz in the file would be sound taken during the pause.
  controls.micHz = 1500;  // what is said during the pause
  std::this_thread::sleep_for(1200ms);
  const std::optional<RecorderStatus> during = rec->status();
  ASSERT_TRUE(during);
  EXPECT_TRUE(during->paused);
  // Elapsed time stays at about one second through the 1.2 s pause.
  EXPECT_NEAR(static_cast<double>(during->elapsedMs), 1000, 200);
  controls.micHz = 600;  // what is said after it
  rec->setPaused(false);
  std::this_thread::sleep_for(1000ms);
  const StopResult r = rec->stop();
  ASSERT_TRUE(r.info);
  EXPECT_NEAR(static_cast<double>(r.info->durationMs), 2000, 300);

  const std::vector<float> x = samplesOf(p);
  EXPECT_LT(tone(x, 1500), 0.02) << "nothing of the pause reaches the file";
  // The file is the second before the pause, whole, followed by the second after it: the
  // last moments before the pause (still waiting behind the wall clock) are not lost.
  const std::size_t pausedAt = static_cast<std::size_t>(during->elapsedMs) * 16;
  EXPECT_GT(tone(x, 440, pausedAt - 4000, pausedAt - 400), 0.25);
  EXPECT_LT(tone(x, 600, pausedAt - 4000, pausedAt - 400), 0.02);
  EXPECT_GT(tone(x, 600, pausedAt + 2000, x.size()), 0.25);
  EXPECT_LT(tone(x, 440, pausedAt + 2000, x.size()), 0.02);
  const auto ticks = eventsNamed("rec-tick");
  EXPECT_TRUE(std::any_of(ticks.begin(), ticks.end(), [](const Event& e) { return e.payload["paused"].toBool(); }));
}

TEST_F(RecorderTest, TicksComeAtMostEveryTwoHundredMillisecondsWithThePeaks) {
  auto rec = make(Desk{});
  ASSERT_TRUE(rec->start(path(), "notes/n/r.wav", {true, true, {}}).warnings);
  std::this_thread::sleep_for(1300ms);
  ASSERT_TRUE(rec->stop().info);
  const auto ticks = eventsNamed("rec-tick");
  // With at most one tick per 200 ms, 1.3 s allows up to 7. At least 4 shows that ticks keep
  // coming for the whole recording.
  ASSERT_GE(ticks.size(), 4u);
  ASSERT_LE(ticks.size(), 7u);
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    const QJsonObject t = ticks[i].payload.toObject();
    EXPECT_EQ(t["rel"].toString(), "notes/n/r.wav");
    EXPECT_FALSE(t["paused"].toBool());
    // mic and sys carry each source's peak, here each tone's 0.4.
    EXPECT_NEAR(t["mic"].toDouble(), 0.4, 0.02);
    EXPECT_NEAR(t["sys"].toDouble(), 0.4, 0.02);
    if (i > 0) {
      // Checked against 195 ms, slightly under 200, and the elapsed time in the ticks never goes
      // back.
      EXPECT_GE(ticks[i].at - ticks[i - 1].at, 195ms);
      EXPECT_GE(t["elapsedMs"].toDouble(), ticks[i - 1].payload["elapsedMs"].toDouble());
    }
  }
  EXPECT_TRUE(eventsNamed("rec-warning").empty());
}

TEST_F(RecorderTest, ALostDeviceWarnsOnceTheOtherSourceGoesOnAndItIsRecordedAgainWhenBack) {
  auto rec = make(Desk{});
  const QString p = path();
  ASSERT_TRUE(rec->start(p, "r.wav", {true, true, {}}).warnings);
  std::this_thread::sleep_for(600ms);
  // Both sources play for 0.6 s, then the system sound alone until 1.1 s, then neither until 1.6
  // s, then the microphone for 2.8 s more; the file must still cover all 4.4 s.
  controls.micLost = true;
  std::this_thread::sleep_for(500ms);
  controls.systemLost = true;  // a second failure is not reported again
  std::this_thread::sleep_for(500ms);
  controls.micLost = false;  // plugged in again
  std::this_thread::sleep_for(2800ms);
  const StopResult r = rec->stop();
  ASSERT_TRUE(r.info) << r.error.toStdString();
  EXPECT_NEAR(static_cast<double>(r.info->durationMs), 4400, 300) << "the file keeps growing in real time";

  const auto warnings = eventsNamed("rec-warning");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].payload.toString(),
            "Problema no dispositivo de áudio: o dispositivo foi desconectado ou parou.");
  const std::vector<float> x = samplesOf(p);
  // Between the two losses: the system sound without the microphone.
  EXPECT_GT(tone(x, 1000, 12500, 16500), 0.25);
  EXPECT_LT(tone(x, 440, 12500, 16500), 0.02);
  EXPECT_LT(tone(x, 1000, 21000, 25000), 0.02);
  // Back within a retry (2 s): the last second has the microphone again, alone.
  EXPECT_GT(tone(x, 440, x.size() - 16000, x.size() - 2000), 0.25);
  EXPECT_LT(tone(x, 1000, x.size() - 16000, x.size() - 2000), 0.02);
}

TEST_F(RecorderTest, WhileRecordingTheFileOnDiskIsAValidWavUpToTheLastHeaderRefresh) {
  RecorderTimings timings;
  // A short interval so that several refreshes happen within the 1.5 s.
  timings.headerRefresh = 400ms;
  auto rec = make(Desk{}, timings);
  const QString p = path();
  ASSERT_TRUE(rec->start(p, "r.wav", {true, true, {}}).warnings);
  std::this_thread::sleep_for(1500ms);
  // What a kill would leave now: the header covers at least the time up to a refresh ago.
  const WavProbe mid = probeWav(p);
  const std::int64_t elapsed = rec->status()->elapsedMs;
  ASSERT_TRUE(mid.info) << mid.error.toStdString();
  // The header may trail the elapsed time by up to the 400 ms refresh interval plus the other
  // margins in this bound. It must never count more than has elapsed, and the file must hold every
  // sample the header counts.
  EXPECT_GT(mid.info->durationMs, elapsed - 300 - 400 - 100);
  EXPECT_LE(mid.info->durationMs, elapsed);
  EXPECT_GE(mid.info->size, 44 + mid.info->durationMs * 32);
  ASSERT_TRUE(rec->stop().info);
}

TEST_F(RecorderTest, OneRecordingAtATime) {
  auto rec = make(Desk{});
  // With nothing running, stop fails with a message, pausing does nothing, and status is empty.
  EXPECT_EQ(rec->stop().error, "Nenhuma gravação em andamento.");
  rec->setPaused(true);  // nothing to pause: no effect, no failure
  EXPECT_FALSE(rec->status());

  ASSERT_TRUE(rec->start(path("a.wav"), "notes/a.wav", {true, true, {}}).warnings);
  // A second start while one runs fails and leaves the first recording and its rel untouched.
  const StartResult second = rec->start(path("b.wav"), "notes/b.wav", {true, true, {}});
  EXPECT_EQ(second.error, "Já existe uma gravação em andamento.");
  EXPECT_EQ(rec->status()->rel, "notes/a.wav");
  EXPECT_EQ(rec->stop().rel, "notes/a.wav");
  EXPECT_FALSE(rec->status());
  EXPECT_EQ(rec->stop().error, "Nenhuma gravação em andamento.");

  ASSERT_TRUE(rec->start(path("c.wav"), "notes/c.wav", {true, true, {}}).warnings) << "free again";
  EXPECT_TRUE(rec->stop().info);
}

TEST_F(RecorderTest, ADeviceThatDoesNotAnswerInTimeFailsTheStartAndLeavesNoRecordingBehind) {
  Desk slow;
  slow.connectDelay = 700ms;
  RecorderTimings timings;
  timings.startTimeout = 200ms;
  auto rec = make(slow, timings);
  const QString p = path("lento.wav");
  // Connecting takes 700 ms against a 200 ms limit, so start gives up first.
  EXPECT_EQ(rec->start(p, "lento.wav", {true, true, {}}).error, "O dispositivo de áudio não respondeu.");
  EXPECT_FALSE(rec->status());
  // By 900 ms the late connection has completed. Its recording must end without ticking and remove
  // the reserved file.
  std::this_thread::sleep_for(900ms);  // the late opening ends by itself and removes its file
  EXPECT_FALSE(QFile::exists(p));
  EXPECT_TRUE(eventsNamed("rec-tick").empty());
}

TEST_F(RecorderTest, ARecordingStillRunningWhenTheAppGoesIsFinished) {
  const QString p = path();
  {
    auto rec = make(Desk{});
    ASSERT_TRUE(rec->start(p, "r.wav", {true, true, {}}).warnings);
    std::this_thread::sleep_for(700ms);
  }
  // Leaving the block destroys the recorder, which must leave a finished file whose header gives
  // about 700 ms.
  const WavProbe probe = probeWav(p);
  ASSERT_TRUE(probe.info);
  EXPECT_NEAR(static_cast<double>(probe.info->durationMs), 700, 250);
}

}  // namespace
}  // namespace nuvra::audio
