/*
 * Tests the logical Clock and Event. At time scale 0, Sleep and timed waits move logical time,
 * counted in milliseconds, without waiting in real time. RealDuration scales a duration and clamps
 * negative ones to zero. An auto-reset event clears after one successful wait, while a
 * manual-reset event stays set.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/Clock.h"
#include "platform/Event.h"

using namespace std::chrono_literals;
using platform::Clock;

TEST(Clock, SleepAtScaleZeroAdvancesLogicalTimeWithoutWaiting) {
  const auto realStart = std::chrono::steady_clock::now();
  const auto logicalStart = Clock::Now();
  Clock::Sleep(12000ms);
  EXPECT_GE(Clock::Now() - logicalStart, 12000u);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, 1s);
}

TEST(Clock, RealDurationFollowsTheScale) {
  Clock::SetTimeScale(0.5);
  EXPECT_EQ(Clock::RealDuration(4000ms), 2000ms);
  EXPECT_EQ(Clock::RealDuration(-5ms), 0ms);
  // Puts the process-wide scale back to 0, which the other tests rely on to avoid real waiting.
  Clock::SetTimeScale(0.0);
  EXPECT_EQ(Clock::RealDuration(4000ms), 0ms);
}

TEST(Event, TimedWaitAtScaleZeroTimesOutAndAccountsTheWait) {
  platform::Event event;
  const auto start = Clock::Now();
  // An unset event times out at once, yet logical time still moves by the full 4000 ms.
  EXPECT_FALSE(event.WaitFor(4000ms));
  EXPECT_GE(Clock::Now() - start, 4000u);
}

TEST(Event, AutoResetLetsOneWaitThroughManualResetStaysSet) {
  platform::Event automatic(platform::Event::Mode::AutoReset, true);
  EXPECT_TRUE(automatic.WaitFor(0ms));
  EXPECT_FALSE(automatic.IsSet());

  platform::Event manual(platform::Event::Mode::ManualReset, true);
  EXPECT_TRUE(manual.WaitFor(0ms));
  EXPECT_TRUE(manual.IsSet());
}

TEST(Event, SetFromAnotherThreadWakesTheWaiter) {
  platform::Event event;
  std::thread setter([&] { event.Set(); });
  event.Wait();
  setter.join();
  SUCCEED();
}
