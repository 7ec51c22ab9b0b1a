/*
 * Tests for PeriodicThread, each driving a real thread and polling shared atomic counters with
 * short sleeps instead of mocking the clock. They check that a throwing step is reported once
 * through onError while the loop keeps running, that stop() wakes a sleeping thread at once and
 * can be repeated, and that setPeriod() reschedules, pauses at 0 ms and resumes.
 */
#include "focus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace std::chrono_literals;
using nuvra::focus::PeriodicThread;

TEST(PeriodicThread, RunsUntilStoppedAndSurvivesAThrowingStep) {
  std::atomic<int> steps{0};
  std::atomic<int> errors{0};
  PeriodicThread t(
      5ms,
      [&] {
        // Only the second step throws, so errors must end at exactly 1 while steps still reach 5.
        if (++steps == 2) throw std::runtime_error("leitura ruim");
      },
      [&](const std::string& what) {
        EXPECT_EQ(what, "leitura ruim");
        ++errors;
      });
  t.start();
  while (steps < 5) std::this_thread::sleep_for(1ms);
  t.stop();
  const int atStop = steps;
  // Sleeping six periods after stop() shows no step runs once stop() has joined the thread.
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(steps, atStop);
  EXPECT_EQ(errors, 1);
  EXPECT_FALSE(t.running());
}

TEST(PeriodicThread, StopReturnsAtOnceWithoutWaitingForThePeriod) {
  // With a one-hour period, the first step still runs at once, because the loop starts with the
  // next step due now.
  PeriodicThread t(1h, [] {});
  t.start();
  const auto begin = std::chrono::steady_clock::now();
  t.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
  t.stop();  // a second stop is harmless
}

TEST(PeriodicThread, APeriodChangeTakesEffectWithoutWaitingOutTheOldOne) {
  std::atomic<int> steps{0};
  PeriodicThread t(1h, [&] { ++steps; });
  t.start();
  const auto waitFor = [&](int n) {
    const auto begin = std::chrono::steady_clock::now();
    while (steps < n && std::chrono::steady_clock::now() - begin < 5s) std::this_thread::sleep_for(1ms);
    return steps >= n;
  };
  ASSERT_TRUE(waitFor(1));  // the first step runs at once
  // The loop moves its due time to at most 5 ms from now, so the remaining hour is not waited out.
  t.setPeriod(5ms);
  EXPECT_TRUE(waitFor(4));
  // Paused: at most the step already under way, then nothing until a period comes back.
  t.setPeriod(0ms);
  // The first sleep lets a step already under way finish before the count is taken.
  std::this_thread::sleep_for(20ms);
  const int paused = steps;
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(steps, paused);
  t.setPeriod(5ms);
  EXPECT_TRUE(waitFor(paused + 3));
  t.stop();
  EXPECT_FALSE(t.running());
}
