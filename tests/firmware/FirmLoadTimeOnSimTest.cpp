// The estimate of the time left, measured on a real load on the virtual
// scanner, whose flash takes the times of the real one (about a second per
// block erase, a few milliseconds per KiB written or read). The platform
// clock runs at a small scale: every wait is cut short, and the clock's
// logical time, which the estimate measures with, still moves on in full.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/WorkerJob.h"
#include "firmware/CFirmLoadProgress.h"
#include "firmware/CFirmLoader.h"
#include "firmware/FirmwareLoadBench.h"
#include "firmware/FirmwareLoadFiles.h"
#include "firmware/ScannerObjectAccess.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

namespace {

using firmtest::Pattern;

struct Sample {
  std::uint64_t at = 0;
  std::int64_t estimateMs = 0;
};

class FirmLoadTimeOnSim : public ::testing::Test {
 protected:
  void SetUp() override {
    // Real time runs in it: a busy machine stretches one phase and not the
    // others. A measurement to run by hand (LUMO_TIMING_TESTS=1) on a quiet
    // machine; the estimator itself is checked on replayed timings.
    const char* wanted = std::getenv("LUMO_TIMING_TESTS");
    if (wanted == nullptr || std::string(wanted) != "1") {
      GTEST_SKIP() << "timing measurement: set LUMO_TIMING_TESTS=1 to run it";
    }
    platform::Clock::SetTimeScale(0.1);
    ASSERT_EQ(bench_.Scanner().Connect(0), 1);
  }
  void TearDown() override { platform::Clock::SetTimeScale(0.0); }

  testsupport::TempDir dir_;
  firmtest::Bench bench_;
};

TEST_F(FirmLoadTimeOnSim, TheEstimateIsWithinAQuarterOfTheRealRemainingTimeAfterTheFirstQuarter) {
  // Four 64 KiB blocks: about 9 s of flash work and the 4 s restart wait,
  // a little over a second of real time at this scale.
  const auto file = firmtest::SRecordFile()
                        .Data(0x10000000, Pattern(0x10000, 31))
                        .Data(0x10010000, Pattern(0x10000, 32))
                        .Data(0x10020000, Pattern(0x10000, 33))
                        .Data(0x10030000, Pattern(0x10000, 34))
                        .Save(dir_ / "four.mot");
  firmware::ScannerObjectAccess scanner(bench_.Scanner());
  CFirmLoader loader(scanner);
  loader.SetBackup({dir_ / "backups", 2});
  CFirmLoadProgress progress;
  std::vector<Sample> samples;
  progress.Begin();
  const std::uint64_t begun = platform::Clock::Now();
  loader.Start(file);
  DrainUntilEnd(loader.WindowQueue(), [&](const CMessage& message) {
    progress.Apply(message);
    if (const auto estimate = progress.Remaining()) {
      samples.push_back({platform::Clock::Now(), estimate->count()});
    }
  });
  const std::uint64_t ended = platform::Clock::Now();
  loader.Join();
  ASSERT_NE(loader.Result(), 0) << loader.FailureText();
  // The flash took its time: four erases alone are four seconds.
  ASSERT_GT(ended - begun, 8000u);

  int checked = 0;
  for (const Sample& sample : samples) {
    const double done = static_cast<double>(sample.at - begun) / static_cast<double>(ended - begun);
    const double realLeft = static_cast<double>(ended - sample.at);
    if (done < 0.25 || realLeft < 1000) {
      continue;  // the last second is too short to hold to a quarter
    }
    const double error = std::abs(static_cast<double>(sample.estimateMs) - realLeft) / realLeft;
    EXPECT_LE(error, 0.25) << "at " << done * 100 << " %: estimate " << sample.estimateMs << " ms, real " << realLeft
                           << " ms";
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

}  // namespace
