// The factory window's monitor thread without the window, so that it also
// runs under ThreadSanitizer: readings paced by the window's timer, the
// stop that joins, and the scanner used by one thread at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "factory/SensorMonitor.h"
#include "link/CCmdError.h"
#include "platform/DeviceBus.h"
#include "platform/SettingsStore.h"
#include "scanner/CScannerLumo.h"
#include "sim/Situation.h"
#include "sim/VirtualScanner.h"
#include "support/TempDir.h"

namespace {

using factory::SensorMonitor;

// Real time: the monitor's pace comes from its caller, not from the clock.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  // The deadline is computed once, and the condition is polled every millisecond. A false result
  // on timeout lets ASSERT_TRUE fail the test instead of hanging it.
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Start makes one reading unasked; each later reading waits until TakeFresh has handed out the
// previous one.
TEST(SensorMonitor, ReadsOnceAtStartThenOnlyWhenTheLastReadingWasTaken) {
  std::atomic<std::uint32_t> value{0x11};
  SensorMonitor monitor([&] { return value.load(); });
  EXPECT_FALSE(monitor.TakeFresh()) << "nothing before the start";
  monitor.Start();
  ASSERT_TRUE(WaitFor([&] { return monitor.ReadingsTaken() == 1; }));
  // If the thread read freely, 30 ms would leave time for more readings, so a count still at 1
  // shows it is waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(monitor.ReadingsTaken(), 1u) << "the thread waits to be asked";

  value = 0x22;
  // Either value is accepted for this first reading; only the reading requested after the change
  // must be 0x22.
  const auto first = monitor.TakeFresh();
  ASSERT_TRUE(first);
  EXPECT_TRUE(*first == 0x11 || *first == 0x22);
  // Taking the first reading released the thread for exactly one more read, which sees 0x22.
  ASSERT_TRUE(WaitFor([&] { return monitor.ReadingsTaken() == 2; }));
  std::optional<std::uint32_t> next;
  // The assignment inside the lambda keeps the reading that ended the wait.
  ASSERT_TRUE(WaitFor([&] { return (next = monitor.TakeFresh()).has_value(); }));
  EXPECT_EQ(*next, 0x22u);
}

TEST(SensorMonitor, StopJoinsTheThreadAndAStartAfterItReadsAgain) {
  std::atomic<int> reads{0};
  SensorMonitor monitor([&] {
    ++reads;
    return 0u;
  });
  // Twenty start-stop rounds make a race between Start, the thread and Stop more likely to show,
  // also under ThreadSanitizer.
  for (int round = 0; round < 20; ++round) {
    monitor.Start();
    monitor.Start();  // once is enough
    EXPECT_TRUE(monitor.IsRunning());
    for (int i = 0; i < 3; ++i) {
      // Each successful TakeFresh releases the thread for one more read, so every round needs at
      // least three reads.
      ASSERT_TRUE(WaitFor([&] { return monitor.TakeFresh().has_value(); }));
    }
    monitor.Stop();
    EXPECT_FALSE(monitor.IsRunning());
    // The count is taken after Stop and checked 2 ms later; any read in between would mean the
    // thread outlived Stop.
    const int after = reads.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(reads.load(), after) << "nothing reads after Stop returned";
    EXPECT_FALSE(monitor.TakeFresh()) << "no stale reading after a stop";
    // A second Stop on a stopped monitor is expected to return without effect before the next
    // round starts it again.
    monitor.Stop();
  }
  // Destroying a running monitor ends its thread as Stop does.
  auto running = std::make_unique<SensorMonitor>([&] {
    ++reads;
    return 0u;
  });
  const int before = reads.load();
  running->Start();
  ASSERT_TRUE(WaitFor([&] { return reads.load() > before; }));
  // The reset destroys the monitor while its thread is still running.
  running.reset();
  const int after = reads.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(reads.load(), after);
}

TEST(SensorMonitor, TheScannerIsUsedByOneThreadAtATime) {
  testsupport::TempDir profile;
  platform::SettingsStore::Instance().SetDirectory(profile.Path());
  sim::VirtualScanner::Options options;
  options.internalName = "virtual:factory-monitor";
  sim::VirtualScanner device(options);
  device.Attach(platform::DeviceBus::Instance());
  CScannerLumo scanner;
  scanner.AddDeviceName("STI\\VEXOR MX-5270A USB");
  ASSERT_EQ(scanner.Connect(0), 1);
  device.HoldKey(sim::PanelKey::Stop);

  // inside counts the callers currently using the scanner. Any entry that finds another caller
  // already inside adds one overlap.
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  const auto enter = [&] {
    if (++inside > 1) {
      ++overlaps;
    }
  };
  SensorMonitor monitor([&]() -> std::uint32_t {
    enter();
    std::uint32_t status = 0;
    // A CCmdError is swallowed so a failed command still leaves through the decrement below and
    // returns 0.
    try {
      status = scanner.GetSensorStatus();
    } catch (const CCmdError&) {
    }
    --inside;
    return status;
  });
  for (int round = 0; round < 10; ++round) {
    monitor.Start();
    std::optional<std::uint32_t> status;
    ASSERT_TRUE(WaitFor([&] { return (status = monitor.TakeFresh()).has_value(); }));
    EXPECT_EQ(*status & 0x40000000u, 0x40000000u) << "the stop key is held";
    // Stop must have joined the thread before the commands below, or their enter could meet a read
    // still in progress and count an overlap.
    monitor.Stop();
    // A step: the window's own commands, with the monitor stopped.
    enter();
    scanner.InquiryVendorPage(CScanner::kDeviceLimitsLength);
    scanner.GetSensorStatus();
    --inside;
  }
  EXPECT_EQ(overlaps.load(), 0);
  scanner.Close();
  device.Detach();
  // Clearing the directory set at the start keeps later tests from using the temporary profile
  // path.
  platform::SettingsStore::Instance().SetDirectory({});
}

}  // namespace
