// What watches the desktop from threads of its own: the island monitor (every 30 ms, which
// also notices waking from sleep) and the activity sampler (every second).
#pragma once

#include "island_control.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace nuvra::platform {
class DesktopProbe;
}
namespace nuvra::bridge {
class CommandRegistry;
class EventHub;
}  // namespace nuvra::bridge

namespace nuvra::focus {

// Runs `step` every `period` on a thread of its own until stopped. A step that throws is
// reported to `onError` and the loop goes on: a watcher must outlive any one bad reading.
class PeriodicThread {
 public:
  using Step = std::function<void()>;
  using OnError = std::function<void(const std::string&)>;

  // `name`: what tools that list the process's threads show (a literal, kept as is).
  PeriodicThread(std::chrono::milliseconds period, Step step, OnError onError = {}, const char* name = nullptr);
  ~PeriodicThread();
  PeriodicThread(const PeriodicThread&) = delete;
  PeriodicThread& operator=(const PeriodicThread&) = delete;

  void start();
  // Wakes the thread, waits for the step in progress to end and joins. Idempotent.
  void stop();
  // From any thread. A shorter period takes effect at once, a longer one after the next step;
  // zero pauses the steps (the thread sleeps with no timer) until a period is set again.
  void setPeriod(std::chrono::milliseconds period);
  bool running() const { return thread_.joinable(); }

 private:
  void loop();

  std::chrono::milliseconds period_;
  Step step_;
  OnError onError_;
  std::mutex mutex_;
  std::condition_variable wake_;
  const char* name_ = nullptr;
  bool stopping_ = false;
  bool rescheduled_ = false;
  std::thread thread_;
};

inline constexpr std::chrono::milliseconds kIslandMonitorPeriod{30};
inline constexpr std::chrono::milliseconds kSamplerPeriod{1000};
// With no window listening to the samples the sampler takes none and only checks for a
// wake: every 2 s still sees a sleep of over 5 s, and a wake-up of the machine costs more
// than anything else the idle app does.
inline constexpr std::chrono::milliseconds kSamplerQuietPeriod{2000};

// What the user is working in, once a second: the payload of "focus-tick" and the answer of
// `focus_now`. Null text fields are "cannot tell".
struct Sample {
  QString exe;    // file name of the foreground window's program; null when unknown
  QString title;  // the foreground window's title, at most kTitleLimit UTF-16 units; null when empty
  bool isSelf = false;
  bool isIsland = false;
  std::uint64_t idleMs = 0;  // 0 when the desktop cannot tell
};

// The longest title kept, in UTF-16 units (what the documents count as characters).
inline constexpr qsizetype kTitleLimit = 511;

// The sample as JSON text with its keys in the order exe, title, isSelf, isIsland, idleMs.
QString sampleJson(const Sample& sample);

// One sample through `probe`. `islandWindow` 0 means there is no island.
Sample takeSample(platform::DesktopProbe& probe, std::uint32_t selfPid, std::uint64_t islandWindow);

// Takes samples through a probe of its own, opened at the first sample: so the connection to
// the display belongs to the thread that samples, and is opened once, not per sample.
class ActivitySampler {
 public:
  using ProbeFactory = std::function<std::unique_ptr<platform::DesktopProbe>()>;
  using IslandWindow = std::function<std::uint64_t()>;

  ActivitySampler(ProbeFactory openProbe, std::uint32_t selfPid, IslandWindow islandWindow);
  ~ActivitySampler();
  ActivitySampler(const ActivitySampler&) = delete;
  ActivitySampler& operator=(const ActivitySampler&) = delete;

  Sample take();
  // Whether the desktop lets samples name windows at all (not in a Wayland-only session).
  bool seesWindows();

 private:
  ProbeFactory openProbe_;
  std::uint32_t selfPid_;
  IslandWindow islandWindow_;
  std::unique_ptr<platform::DesktopProbe> probe_;
};

// Tells, from the wall clock read once per pass of a frequent loop, that the computer slept:
// the clock moved more than kWakeGap forward since the previous pass. The clock going back
// (the user setting it, a time sync) never counts.
class WakeDetector {
 public:
  using WallClock = std::function<std::chrono::system_clock::time_point()>;

  explicit WakeDetector(WallClock clock = &std::chrono::system_clock::now);
  // One pass: true when the process was suspended since the previous pass.
  bool pass();

 private:
  WallClock clock_;
  std::optional<std::chrono::system_clock::time_point> previous_;
};

inline constexpr std::chrono::seconds kWakeGap{5};

// The watchers as the app runs them: the sampler thread sends "focus-tick" every second
// while a window listens (else it only checks for a wake every 2 s), the island monitor
// runs while the island shows, and either sends "system-wake" once after a sleep. Its
// commands answer `focus_now` and `focus_status` from a sampler of the main thread's own.
class FocusService {
 public:
  using OnError = std::function<void(const QString&)>;

  FocusService(bridge::EventHub& events, std::uint32_t selfPid, OnError onError);
  ~FocusService();
  FocusService(const FocusService&) = delete;
  FocusService& operator=(const FocusService&) = delete;

  // Adds the commands and declares the events.
  void registerCommands(bridge::CommandRegistry& registry);
  // Once the island window exists; without an island there is no monitor, and no wake
  // detection either.
  void startIslandMonitor();
  void startSampler();
  // Idempotent; also done by the destructor.
  void stop();
  // The island's duties need the monitor only while it shows; hidden, the monitor sleeps
  // without a timer: a timed wake-up costs the idle app more than anything else it does.
  void setIslandShown(bool shown);
  IslandControl& island() { return island_; }

 private:
  void samplerTick();
  void islandMonitorPass();
  bool checkWake();

  bridge::EventHub& events_;
  // One sampler per thread that samples, each with its own connection to the display.
  ActivitySampler samplerThreadSampler_;
  ActivitySampler mainThreadSampler_;
  std::mutex wakeMutex_;
  WakeDetector wake_;  // behind wakeMutex_
  IslandControl island_;
  PeriodicThread islandMonitor_;
  PeriodicThread sampler_;
};

}  // namespace nuvra::focus
