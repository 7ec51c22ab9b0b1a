// The meeting recorder: one recording in the whole app, on a thread of its own that mixes
// the microphone and the system sound into a 16 kHz mono WAV, paced by the wall clock, with
// levels and warnings reported as events. Commands reach it through audio.h.
#pragma once

#include "capture.h"
#include "wav.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace nuvra::audio {

inline constexpr const char* kTickEvent = "rec-tick";
inline constexpr const char* kWarningEvent = "rec-warning";

struct RecordOptions {
  bool mic = true;
  bool system = true;
  QString micName;  // empty: the default input
};

struct StartResult {
  std::optional<QStringList> warnings;  // set on success
  QString error;
};

struct StopResult {
  std::optional<WavInfo> info;  // durationMs and size of the finished file
  QString error;
  QString rel;  // the recording's, on success
};

struct RecorderStatus {
  QString rel;
  std::int64_t elapsedMs = 0;
  bool paused = false;
};

// Timings the tests shorten; the app uses the defaults.
struct RecorderTimings {
  std::chrono::milliseconds startTimeout{10000};
  std::chrono::milliseconds headerRefresh{2000};
};

class Recorder {
 public:
  using Emit = std::function<void(const QString& event, const QJsonValue& payload)>;

  Recorder(AudioSystemFactory connect, Emit send, RecorderTimings timings = {});
  // Stops and finishes a recording still running, so that the file is complete.
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Records into `path` (an existing, empty file the caller reserved), known to the pages as
  // `rel`. Waits for the devices to open.
  StartResult start(const QString& path, const QString& rel, const RecordOptions& options);
  void setPaused(bool paused);
  StopResult stop();
  std::optional<RecorderStatus> status() const;

  struct Recording;

 private:
  AudioSystemFactory connect_;
  std::shared_ptr<Emit> send_;
  std::shared_ptr<std::mutex> sendMutex_;
  RecorderTimings timings_;
  mutable std::mutex slotMutex_;
  bool starting_ = false;
  std::shared_ptr<Recording> active_;
};

}  // namespace nuvra::audio
