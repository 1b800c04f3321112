// The elapsed time and the estimate of the time left of a firmware load,
// fed with the messages of a load whose flash takes realistic times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/CMessage.h"
#include "base/CMessageLong.h"
#include "firmware/CFirmLoadProgress.h"
#include "firmware/FirmLoadMessages.h"

namespace {

// A load replayed on a clock of its own: the backup's reads (when it takes
// one), the restart, per block an erase and 1 KiB writes, then 1 KiB reads
// to compare.
struct Timing {
  // Shown by SCOPED_TRACE so that a failure names the timing it ran under.
  const char* name;
  std::uint64_t eraseMs;
  double writeMsPerKiB;
  double readMsPerKiB;
  // When false, no kBackupBytes message is sent, so no read rate is measured before the compares
  // begin.
  bool backup;
};

class ReplayedLoad {
 public:
  // range_ sums the block sizes for kProgressRange: 5 × 0x10000 + 0x8000 + 0x2000 = 368640 bytes
  // for the test's blocks.
  ReplayedLoad(const Timing& timing, std::vector<std::uint32_t> blocks) : timing_(timing), blocks_(std::move(blocks)) {
    for (auto size : blocks_) {
      range_ += size;
    }
  }

  // Runs the load; calls `check(progress, realRemainingMs)` after every chunk.
  template <class Check>
  void Run(Check check) {
    // The replay's clock in fractional milliseconds; the progress reads it truncated to whole
    // ones.
    double now = 0;
    CFirmLoadProgress progress([&now] { return static_cast<std::uint64_t>(now); });
    progress.Begin();
    progress.Apply(CMessageLong(firmload::kProgressRange, static_cast<std::int32_t>(range_)));
    for (auto size : blocks_) {
      if (timing_.backup) {
        now += timing_.readMsPerKiB * size / 1024;
        progress.Apply(CMessageLong(firmload::kBackupBytes, static_cast<std::int32_t>(size)));
      }
    }
    progress.Apply(CMessageLong(firmload::kBlockCount, static_cast<std::int32_t>(blocks_.size())));
    now += 4000;  // the restart wait
    // Backup reads and the restart wait have moved the clock but are not in Total, so realLeft and
    // the fraction done count only erases, writes and compares.
    const double total = Total();
    double spent = 0;
    // Moves the clock and spent by one 1 KiB chunk before reporting it and checking; the block
    // sizes used here are multiples of 1 KiB, so every block takes a whole number of chunks.
    const auto step = [&](double ms, int id) {
      now += ms;
      spent += ms;
      progress.Apply(CMessageLong(id, 1024));
      check(progress, total - spent, spent / total);
    };
    for (auto size : blocks_) {
      now += static_cast<double>(timing_.eraseMs);
      spent += static_cast<double>(timing_.eraseMs);
      progress.Apply(CMessageLong(firmload::kErasedBytes, static_cast<std::int32_t>(size)));
      check(progress, total - spent, spent / total);
      for (std::uint32_t done = 0; done < size; done += 1024) {
        step(timing_.writeMsPerKiB, firmload::kWrittenBytes);
      }
    }
    // Compares start only after every block has been erased and written.
    for (auto size : blocks_) {
      for (std::uint32_t done = 0; done < size; done += 1024) {
        step(timing_.readMsPerKiB, firmload::kComparedBytes);
      }
    }
  }

 private:
  // For the first timing a 64 KiB block costs 1000 + (5 + 3) × 64 = 1512 ms, so the seven blocks
  // total 5 × 1512 + 1256 + 1064 = 9880 ms.
  double Total() const {
    double total = 0;
    for (auto size : blocks_) {
      total += static_cast<double>(timing_.eraseMs) + (timing_.writeMsPerKiB + timing_.readMsPerKiB) * size / 1024;
    }
    return total;
  }

  Timing timing_;
  std::vector<std::uint32_t> blocks_;
  std::uint32_t range_ = 0;
};

TEST(FirmLoadTime, TheEstimateIsWithinAQuarterOfTheRealRemainingTimeAfterTheFirstQuarter) {
  const Timing timings[] = {
      {"1 s erase, 5 ms writes, 3 ms reads", 1000, 5, 3, true},        {"slow erase", 1500, 4, 3, true},
      {"fast erase, slow writes, fast reads", 600, 8, 2, true},        {"slow reads", 1000, 4, 6, true},
      {"no backup: the usual read rate stands in", 1000, 3, 2, false},
  };
  const std::vector<std::uint32_t> blocks = {0x10000, 0x10000, 0x10000, 0x8000, 0x2000, 0x10000, 0x10000};
  for (const auto& timing : timings) {
    SCOPED_TRACE(timing.name);
    ReplayedLoad load(timing, blocks);
    int checked = 0;
    load.Run([&](const CFirmLoadProgress& progress, double realLeft, double fractionDone) {
      // Samples in the first quarter or with under a second left are not held to the bound; with
      // 800 ms left, a miss of 200 ms would already be a quarter.
      if (fractionDone < 0.25 || realLeft < 1000) {
        return;
      }
      const auto estimate = progress.Remaining();
      ASSERT_TRUE(estimate.has_value());
      const double error = std::abs(static_cast<double>(estimate->count()) - realLeft) / realLeft;
      EXPECT_LE(error, 0.25) << "at " << fractionDone * 100 << " %: estimate " << estimate->count() << " ms, real "
                             << realLeft << " ms";
      ++checked;
    });
    // Each timing gives 360 write chunks, 360 compare chunks and seven erases, so more than 100
    // samples must get past the filter.
    EXPECT_GT(checked, 100);
  }
}

TEST(FirmLoadTime, TellsTheElapsedTimeAndTheEstimateOnceTheWriterReports) {
  // Starting at 1000 shows that Elapsed counts from Begin, not from clock zero; 65 000 ms prints
  // as 1:05.
  std::uint64_t now = 1000;
  CFirmLoadProgress progress([&now] { return now; });
  progress.Begin();
  now += 65'000;
  EXPECT_EQ(progress.Elapsed(), std::chrono::milliseconds(65'000));
  EXPECT_FALSE(progress.Remaining());
  EXPECT_EQ(progress.TimeText(), "Elapsed 1:05");

  progress.Apply(CMessageLong(firmload::kProgressRange, 4096));
  EXPECT_EQ(progress.Apply(CMessageLong(firmload::kErasedBytes, 4096)), CFirmLoadProgress::Change::kTiming);
  EXPECT_FALSE(progress.IsWriting());
  // Nothing measured yet: the usual 6 ms per KiB written and 3 ms read.
  ASSERT_TRUE(progress.Remaining());
  // 4 KiB left to write at 6 ms and 4 KiB to compare at 3 ms: 24 + 12 = 36 ms.
  EXPECT_EQ(progress.Remaining()->count(), 4 * 6 + 4 * 3);

  now += 100;
  progress.Apply(CMessageLong(firmload::kWrittenBytes, 1024));
  EXPECT_TRUE(progress.IsWriting());
  // The 100 ms since the previous message, spent on the first KiB, sets the write rate: 3 KiB ×
  // 100 + 4 KiB × 3 = 312 ms.
  EXPECT_EQ(progress.Remaining()->count(), 3 * 100 + 4 * 3) << "writing at the measured 100 ms per KiB";
  now += 50;
  EXPECT_EQ(progress.Remaining()->count(), 3 * 100 + 4 * 3 - 50) << "the time keeps moving between messages";
  // The 262 ms left shows as 0:00.
  EXPECT_EQ(progress.TimeText(), "Elapsed 1:05, about 0:00 left");
  progress.Apply(CMessageLong(firmload::kWrittenBytes, 3072));
  // The 1024 + 3072 bytes written now equal the 4096 erased.
  EXPECT_FALSE(progress.IsWriting()) << "everything written";
}

}  // namespace
