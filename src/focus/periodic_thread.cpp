#include "../platform/platform.h"
#include "focus.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace nuvra::focus {

PeriodicThread::PeriodicThread(std::chrono::milliseconds period, Step step, OnError onError, const char* name)
    : period_(period), step_(std::move(step)), onError_(std::move(onError)), name_(name) {}

PeriodicThread::~PeriodicThread() { stop(); }

void PeriodicThread::start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }
  thread_ = std::thread([this] { loop(); });
}

void PeriodicThread::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void PeriodicThread::setPeriod(std::chrono::milliseconds period) {
  {
    std::lock_guard lock(mutex_);
    if (period == period_) return;
    period_ = period;
    rescheduled_ = true;
  }
  wake_.notify_all();
}

void PeriodicThread::loop() {
  if (name_) platform::nameThisThread(name_);
  // Steps are scheduled on a fixed grid, so a slow step does not shift the ones after it.
  auto next = std::chrono::steady_clock::now();
  const auto woken = [this] { return stopping_ || rescheduled_; };
  for (;;) {
    std::chrono::milliseconds period;
    {
      std::unique_lock lock(mutex_);
      for (;;) {
        if (stopping_) return;
        if (std::exchange(rescheduled_, false)) next = std::min(next, std::chrono::steady_clock::now() + period_);
        if (period_.count() <= 0) {
          wake_.wait(lock, woken);  // paused: no timer at all until a period is set
          continue;
        }
        if (!wake_.wait_until(lock, next, woken)) break;  // the step is due
      }
      period = period_;
    }
    try {
      if (step_) step_();
    } catch (const std::exception& e) {
      if (onError_) onError_(e.what());
    } catch (...) {
      if (onError_) onError_("erro desconhecido");
    }
    next += period;
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;  // after a long stall (suspend), do not run the missed steps in a burst
  }
}

}  // namespace nuvra::focus
