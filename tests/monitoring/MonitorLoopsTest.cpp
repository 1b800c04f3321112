// The live monitors' worker threads without their windows, so that they run
// under ThreadSanitizer too: the sensor monitor's capture loop with settings
// changed from other threads while it captures, and the periodic readings
// of the analog monitor and the DCON check next to other scanner commands.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "link/CCmdError.h"
#include "monitoring/PeriodicReading.h"
#include "monitoring/SensorMonitorLoop.h"
#include "platform/DeviceBus.h"
#include "platform/SettingsStore.h"
#include "scanner/CScannerLumo.h"
#include "scanner/Capture.h"
#include "sim/VirtualScanner.h"
#include "support/TempDir.h"

namespace {

using Choice = SensorMonitorLoop::Choice;

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A virtual scanner opened by a scanner object, set up for the sensor
// monitor (both sides, line order) as its window does.
class MonitorLoopsTest : public ::testing::Test {
 protected:
  MonitorLoopsTest() : device_(Options()) {
    platform::SettingsStore::Instance().SetDirectory(profile_.Path());
    device_.Attach(platform::DeviceBus::Instance());
    scanner_.AddDeviceName("STI\\VEXOR MX-5270A USB");
    opened_ = scanner_.Connect(0) == 1;
    const auto lock = scanner_.LockSettings();
    scanner_.rgbValue = SensorMonitorLoop::kLineOrder;
    scanner_.scanningSide = 1;
  }
  ~MonitorLoopsTest() override {
    scanner_.Close();
    device_.Detach();
    platform::SettingsStore::Instance().SetDirectory({});
  }

  static sim::VirtualScanner::Options Options() {
    sim::VirtualScanner::Options options;
    options.internalName = "virtual:monitor-loops";
    return options;
  }

  // Puts `choice` in the settings, as the loop applies it.
  void Apply(const Choice& choice) {
    const auto lock = scanner_.LockSettings();
    scanner_.xResolution = static_cast<std::uint16_t>(choice.resolution);
    scanner_.samplesPerPixel = static_cast<std::uint16_t>(choice.samplesPerPixel);
    scanner_.scanOption = choice.scanOption;
  }

  // The size of one capture at each resolution and colour, taken one by one.
  std::map<int, std::set<std::size_t>> SizesBySamples(const std::vector<Choice>& choices) {
    std::map<int, std::set<std::size_t>> sizes;
    for (const Choice& choice : choices) {
      Apply(choice);
      CSumBuf line;
      CaptureRawLines(scanner_, line);
      sizes[choice.samplesPerPixel].insert(line.GetSize());
    }
    return sizes;
  }

  testsupport::TempDir profile_;
  sim::VirtualScanner device_;
  CScannerLumo scanner_;
  bool opened_ = false;
};

const std::vector<Choice> kChoices = {
    {300, 1, SensorMonitorLoop::kOptionWhite},
    {600, 3, SensorMonitorLoop::kOptionWhite},
    {600, 1, SensorMonitorLoop::kOptionBlack},
    {300, 3, SensorMonitorLoop::kOptionBlack},
};

TEST_F(MonitorLoopsTest, AChoiceIsAppliedOnlyAfterATickAndBetweenCaptures) {
  ASSERT_TRUE(opened_);
  Apply(kChoices[0]);
  SensorMonitorLoop loop(scanner_);
  loop.Reset(kChoices[0], kChoices[0]);
  loop.Start();
  ASSERT_TRUE(WaitFor([&] { return loop.Captures() == 1; }));

  loop.Choose(kChoices[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(loop.Applied(), kChoices[0]) << "nothing changes before the window's tick";
  EXPECT_EQ(loop.Captures(), 1u) << "the worker waits for its capture to be taken";

  const auto frame = loop.Tick();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->error.empty()) << frame->error;
  EXPECT_EQ(frame->samplesPerPixel, 1);
  ASSERT_TRUE(WaitFor([&] { return loop.Captures() == 2; }));
  EXPECT_EQ(loop.Applied(), kChoices[1]);
  std::optional<SensorMonitorLoop::Frame> colour;
  ASSERT_TRUE(WaitFor([&] { return (colour = loop.Tick()).has_value(); }));
  EXPECT_EQ(colour->samplesPerPixel, 3);
  loop.Stop();
  EXPECT_FALSE(loop.Running());
  EXPECT_FALSE(loop.Tick()) << "a stopped loop hands over nothing";
}

// What the sensor monitor's window does for a few seconds: resolution,
// colour and read mode chosen, scroll bars moved (gains, offsets, LEDs under
// the settings lock), "Save To File" capturing under the capture lock,
// frames taken on every tick. Every frame must have the size of a capture
// made whole at the colour it says it was taken with.
TEST_F(MonitorLoopsTest, SettingsChangedFromOtherThreadsNeverReachACaptureHalfWay) {
  ASSERT_TRUE(opened_);
  const auto sizes = SizesBySamples(kChoices);
  Apply(kChoices[0]);
  SensorMonitorLoop loop(scanner_);
  loop.Reset(kChoices[0], kChoices[0]);
  loop.Start();

  std::atomic<bool> done{false};
  std::thread chooser([&] {
    for (std::size_t i = 0; !done; ++i) {
      loop.Choose(kChoices[i % kChoices.size()]);
      std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
  });
  std::thread bars([&] {
    for (std::uint8_t value = 0; !done; ++value) {
      {
        const auto lock = scanner_.LockSettings();
        scanner_.gain[kRecordActive][3] = value;
        scanner_.offset[kRecordActive][6] = static_cast<std::uint8_t>(255 - value);
        scanner_.activeLeds[kBack][kLedGreen] = static_cast<std::uint16_t>(value * 16);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  std::size_t frames = 0;
  std::set<int> colours;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (int tick = 0; std::chrono::steady_clock::now() < end; ++tick) {
    if (const auto frame = loop.Tick()) {
      ++frames;
      ASSERT_TRUE(frame->error.empty()) << frame->error;
      colours.insert(frame->samplesPerPixel);
      ASSERT_TRUE(sizes.at(frame->samplesPerPixel).contains(frame->line.GetSize()))
          << "a capture of " << frame->line.GetSize() << " values labelled " << frame->samplesPerPixel;
    }
    if (tick % 50 == 0) {
      CSumBuf saved;
      loop.WithCaptureLock([&] { CaptureRawLines(scanner_, saved); });
      EXPECT_FALSE(saved.IsEmpty());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  done = true;
  chooser.join();
  bars.join();
  loop.Stop();

  EXPECT_GT(frames, 5u);
  EXPECT_EQ(colours, (std::set<int>{1, 3})) << "both colours were captured";
  const std::uint64_t captures = loop.Captures();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(loop.Captures(), captures) << "nothing captures after Stop returned";
}

TEST_F(MonitorLoopsTest, AFailingCaptureGivesItsTextAndTheLoopGoesOn) {
  ASSERT_TRUE(opened_);
  Apply(kChoices[0]);
  SensorMonitorLoop loop(scanner_);
  loop.Reset(kChoices[0], kChoices[0]);
  device_.Detach();
  loop.Start();
  for (int i = 0; i < 3; ++i) {
    std::optional<SensorMonitorLoop::Frame> frame;
    ASSERT_TRUE(WaitFor([&] { return (frame = loop.Tick()).has_value(); }));
    EXPECT_FALSE(frame->error.empty());
    EXPECT_TRUE(frame->line.IsEmpty());
  }
  loop.Stop();
  device_.Attach(platform::DeviceBus::Instance());
}

TEST(PeriodicReading, OneNoticeUntilTakenFailedReadsSkippedAndNothingReadAfterStop) {
  for (const auto order : {PeriodicReading<int>::Order::WaitFirst, PeriodicReading<int>::Order::ReadFirst}) {
    PeriodicReading<int> reading(std::chrono::milliseconds{100}, order);
    EXPECT_EQ(reading.Newest(-1), -1) << "the fallback before the first reading";
    std::atomic<int> calls{0};
    std::atomic<int> notices{0};
    reading.Start(
        [&]() -> std::optional<int> {
          const int call = ++calls;
          if (call % 3 == 0) {
            return std::nullopt;  // a failed reading
          }
          return call;
        },
        [&] { ++notices; });
    ASSERT_TRUE(WaitFor([&] { return calls.load() >= 30; }));
    EXPECT_EQ(notices.load(), 1) << "no second notice before the first reading is taken";
    const auto taken = reading.TakeNewest();
    ASSERT_TRUE(taken);
    EXPECT_NE(*taken % 3, 0) << "a failed reading never becomes the newest";
    EXPECT_FALSE(reading.TakeNewest()) << "taken once";
    ASSERT_TRUE(WaitFor([&] { return notices.load() == 2; }));
    reading.Stop();
    const int stoppedAt = calls.load();
    EXPECT_EQ(reading.Readings(), static_cast<std::uint64_t>(stoppedAt - stoppedAt / 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(calls.load(), stoppedAt) << "nothing reads after Stop returned";
  }
}

// The analog monitor's and the DCON check's readings while the window
// thread drives the LEDs and reads the panel: each command whole, every
// reading taken by the window, both workers joined.
TEST_F(MonitorLoopsTest, AnalogAndDconReadingsRunBesideTheWindowsOwnCommands) {
  ASSERT_TRUE(opened_);
  PeriodicReading<std::vector<std::uint8_t>> analog(std::chrono::milliseconds{100},
                                                    PeriodicReading<std::vector<std::uint8_t>>::Order::WaitFirst);
  PeriodicReading<std::uint32_t> dcon(std::chrono::milliseconds{100}, PeriodicReading<std::uint32_t>::Order::ReadFirst);
  std::atomic<int> posted{0};
  analog.Start(
      [&]() -> std::optional<std::vector<std::uint8_t>> {
        try {
          return scanner_.ReadUltrasonicData().Vector();
        } catch (const CCmdError&) {
          return std::nullopt;
        }
      },
      [&] { ++posted; });
  dcon.Start([&]() -> std::optional<std::uint32_t> {
    try {
      return scanner_.GetSensorStatus();
    } catch (const CCmdError&) {
      return 0;
    }
  });

  std::size_t blocks = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
    vendor::LedStateBits leds;
    leds.frontRed = (i % 2) == 0;
    scanner_.SetLedState(leds);
    if (const auto block = analog.TakeNewest()) {
      ASSERT_GE(block->size(), 128u);
      ++blocks;
    }
    dcon.Newest(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  analog.Stop();
  dcon.Stop();
  EXPECT_GT(blocks, 3u);
  EXPECT_GT(dcon.Readings(), 3u);
  EXPECT_LE(static_cast<std::size_t>(posted.load()), blocks + 1) << "one notice per reading taken";
}

}  // namespace
