// What watches the desktop from threads of its own: the island monitor (every 30 ms) and
// the activity sampler (every second).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace nuvra::focus {

// Runs `step` every `period` on a thread of its own until stopped. A step that throws is
// reported to `onError` and the loop goes on: a watcher must outlive any one bad reading.
class PeriodicThread {
 public:
  using Step = std::function<void()>;
  using OnError = std::function<void(const std::string&)>;

  PeriodicThread(std::chrono::milliseconds period, Step step, OnError onError = {});
  ~PeriodicThread();
  PeriodicThread(const PeriodicThread&) = delete;
  PeriodicThread& operator=(const PeriodicThread&) = delete;

  void start();
  // Wakes the thread, waits for the step in progress to end and joins. Idempotent.
  void stop();
  bool running() const { return thread_.joinable(); }

 private:
  void loop();

  std::chrono::milliseconds period_;
  Step step_;
  OnError onError_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

inline constexpr std::chrono::milliseconds kIslandMonitorPeriod{30};
inline constexpr std::chrono::milliseconds kSamplerPeriod{1000};

}  // namespace nuvra::focus
