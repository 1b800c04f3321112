// The feed adjustments end to end on the virtual scanner: a fed sheet's
// edges, the ultrasonic sensor, the document sensor and the white
// calibration sheet, run through the adjustment runner's model as the
// windows and lumoctl run them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AdjustBench.h"
#include "adjust/AdjustmentRun.h"
#include "adjust/DocumentSensorAdjustment.h"
#include "adjust/DokotaiData.h"
#include "adjust/GaussianSmooth.h"
#include "adjust/RegistAdjustment.h"
#include "platform/Clock.h"
#include "platform/SettingsStore.h"
#include "scanner/AdjustData.h"
#include "support/TempDir.h"

namespace {

using adjusttest::AdjustBench;
using adjusttest::ErrorTextOf;

// A host that records the message boxes and keeps its feed timer on the
// platform clock.
class RecordingHost : public AdjustmentRun::Host {
 public:
  void ShowMessage(const std::string& text) override {
    const std::lock_guard lock(mutex_);
    messages.push_back(text);
  }
  void StartFeedTimer(int periodMs) override {
    deadline_ = platform::Clock::Now() + static_cast<std::uint64_t>(periodMs);
    armed_ = true;
  }
  void StopFeedTimer() override { armed_ = false; }
  void OnFeedPoll(AdjustmentRun& run) override {
    if (armed_ && platform::Clock::Now() >= deadline_) {
      armed_ = false;
      run.FeedTimerExpired();
    }
  }

  std::vector<std::string> messages;

 private:
  std::mutex mutex_;
  std::uint64_t deadline_ = 0;
  bool armed_ = false;
};

class FeedAdjustment : public ::testing::Test {
 protected:
  FeedAdjustment() : bench_(300, false) {
    // The light correction files go to the temporary directory.
    setenv("TMPDIR", temp_.Path().c_str(), 1);
  }
  ~FeedAdjustment() override { unsetenv("TMPDIR"); }

  CScannerLumo& Scanner() { return bench_.Scanner(); }
  sim::VirtualScanner& Device() { return bench_.Device(); }

  int RunFlags(AdjustmentRun::Flags flags) {
    AdjustmentRun run(Scanner(), host_);
    run.SetFlags(flags);
    run.Run();
    lastDfd_ = run.Dfd();
    lastRegist_ = run.Registration();
    return run.Result();
  }

  std::int16_t StoredFirst() { return static_cast<std::int16_t>(Device().GetStatus().calibration.resist[0][0]); }
  std::int16_t StoredSecond() { return static_cast<std::int16_t>(Device().GetStatus().calibration.resist[0][1]); }

  testsupport::TempDir temp_;
  AdjustBench bench_;
  RecordingHost host_;
  AdjustmentRun::DfdOutcome lastDfd_;
  std::optional<RegistOutcome> lastRegist_;
};

TEST_F(FeedAdjustment, RegistrationStoresTheEdgesAndASecondRunFindsThemAgain) {
  // The registration chart: printed mid-gray, so the leading edge shows as a
  // fall from the background.
  Device().LoadPaper(2, sim::Media::RegistrationChart);
  ASSERT_EQ(RunFlags({.connectionCheckB = true, .registration = true}), 1) << ::testing::PrintToString(host_.messages);
  ASSERT_TRUE(lastRegist_ && lastRegist_->resist);
  const ResistPair first = *lastRegist_->resist;
  EXPECT_EQ(StoredFirst(), first.first);
  EXPECT_EQ(StoredSecond(), first.second);
  EXPECT_GT(lastRegist_->topEdge, 0) << "the leading edge was found";
  EXPECT_GT(lastRegist_->bottomEdge, 0) << "the trailing edge was found";
  // The virtual sheet arrives 14/600 inch late: the second value makes up
  // for it (one line at 300 dpi is 2/600 inch).
  EXPECT_NEAR(first.second, -14, 2);

  ASSERT_EQ(RunFlags({.registration = true}), 1);
  const ResistPair second = *lastRegist_->resist;
  EXPECT_NEAR(second.first, first.first, 2) << "within one line";
  EXPECT_NEAR(second.second, first.second, 2) << "within one line";
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(FeedAdjustment, RegistrationWithAnEmptyFeederFails) {
  EXPECT_EQ(RunFlags({.registration = true}), 2);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_FALSE(host_.messages[0].empty());
}

TEST_F(FeedAdjustment, DoubleFeedAdjustmentBringsTheSensorToTheLightTarget) {
  Device().LoadPaper(3);
  ASSERT_EQ(RunFlags({.doubleFeed = true}), 1) << ::testing::PrintToString(host_.messages);
  EXPECT_TRUE(lastDfd_.done);
  const ScannerParameters& parameters = Scanner().Parameters();
  const int lightTarget = parameters.dfdDefaultReceiveLight.Get();
  EXPECT_LE(std::abs(lastDfd_.measured - lightTarget), parameters.dfdDefaultTargetLightRange.Get());
  const sim::Calibration calibration = Device().GetStatus().calibration;
  EXPECT_EQ(calibration.dfdCalValue, lastDfd_.calibrationValue);
  EXPECT_GT(calibration.dfdCalValue, 0);
  // DFD data: 0, Lt x paper, thickness, the decision target of the last pass.
  const auto u16 = [&](std::size_t at) { return calibration.dfdData[at] << 8 | calibration.dfdData[at + 1]; };
  EXPECT_EQ(u16(0), 0);
  EXPECT_EQ(u16(2), (lightTarget * parameters.dfdDefaultPaper.Get()) & 0xFFFF);
  EXPECT_EQ(u16(4), parameters.dfdDefaultThickness.Get());
  EXPECT_EQ(u16(6), lastDfd_.decisionTarget);
}

TEST_F(FeedAdjustment, FailuresReachTheOperatorWithTheirTexts) {
  struct Case {
    const char* name;
    std::function<void(sim::VirtualScanner&)> arrange;
    std::string text;
  };
  const Case cases[] = {
      {"empty feeder", [](sim::VirtualScanner&) {}, "Not Paper"},
      {"cover open",
       [](sim::VirtualScanner& device) {
         device.LoadPaper(1);
         device.SetCoverOpen(true);
       },
       " Cover Open."},
      {"sheet never reaches the feed sensor",
       [](sim::VirtualScanner& device) {
         device.LoadPaper(1);
         sim::Faults faults;
         faults.stuckOffBits = 0x100;
         device.SetImagingFaults(faults);
       },
       " Not Paper or Jam Error or Too Short."},
      {"sensor cannot reach the light target through a double feed",
       [](sim::VirtualScanner& device) { device.LoadDoubleFeed(); }, "DFD Adjustment Fault."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device().RemovePaper();
    Device().SetCoverOpen(false);
    Device().ClearFaults();
    Device().SetImagingFaults({});
    host_.messages.clear();
    c.arrange(Device());
    EXPECT_EQ(RunFlags({.registration = true, .doubleFeed = true}), 2);
    EXPECT_EQ(host_.messages, std::vector<std::string>{c.text});
    EXPECT_FALSE(lastRegist_.has_value()) << "the registration does not run after a failed DFD adjustment";
  }
}

TEST_F(FeedAdjustment, FourPassesWithoutSuccessShowTheLastValue) {
  // The first sheet calibrates the sensor; every later one is a double feed
  // whose adjust value no decision target can bring to the light target.
  Device().LoadPaper(1);
  for (int i = 0; i < 4; ++i) {
    Device().LoadDoubleFeed();
  }
  EXPECT_EQ(RunFlags({.doubleFeed = true}), 2);
  EXPECT_EQ(lastDfd_.passes, 4);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0], "NG   " + std::to_string(lastDfd_.measured));
}

TEST_F(FeedAdjustment, DocumentSensorStoresTheFormulasValueOfItsReadings) {
  const DocumentSensorOutcome outcome = DocumentSensorAdjustment(Scanner());
  std::uint32_t sum = 0;
  for (const std::uint8_t reading : outcome.readings) {
    sum += reading;
  }
  EXPECT_GT(sum, 0u);
  EXPECT_EQ(outcome.value, DocumentSensorValue(sum));
  const sim::Calibration calibration = Device().GetStatus().calibration;
  EXPECT_EQ(calibration.feedSensorValue, outcome.value);
  EXPECT_EQ(calibration.documentSensorValue, 0);
  EXPECT_EQ(bench_.TakeProgress(), std::vector<std::string>{"Document Sensor Adjustment."});
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(FeedAdjustment, WhiteSheetWritesBothFilesAndTheAdjustDataArea) {
  Device().LoadPaper(1, sim::Media::WhiteCalibration);
  const DokotaiOutcome outcome = BuildDokotaiData(Scanner(), MeasureWhiteSheet);
  EXPECT_EQ(outcome.blocks, 12);
  const std::string smoothed = ReadFile(outcome.smoothedFile);
  const std::string raw = ReadFile(outcome.rawFile);
  ASSERT_GT(smoothed.size(), 12u);
  EXPECT_EQ(smoothed.size(), raw.size());
  EXPECT_EQ(smoothed.substr(0, 12), raw.substr(0, 12)) << "same time stamp and block count";
  EXPECT_EQ(static_cast<std::uint8_t>(smoothed[8]), 12);
  EXPECT_EQ(outcome.smoothedFile.parent_path(), temp_.Path());

  // The scanner's adjust data area holds the file byte for byte.
  const std::vector<std::uint8_t> flash = Device().ReadFlash(kAdjustDataAddress, smoothed.size());
  EXPECT_TRUE(std::equal(flash.begin(), flash.end(), smoothed.begin(),
                         [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));

  // The white sheet is brighter than the internal reference: ratios above
  // 1.0 (4096) in the middle of the first block.
  const std::size_t middle = 12 + 34 + 2 * 1276;
  const unsigned ratio = static_cast<std::uint8_t>(smoothed[middle]) | static_cast<std::uint8_t>(smoothed[middle + 1])
                                                                           << 8;
  EXPECT_GT(ratio, 4096u);
  EXPECT_LT(ratio, 8192u);
}

TEST_F(FeedAdjustment, AFailedWhiteSheetAdjustmentLeavesFilesAndScannerAsTheyWere) {
  const std::vector<std::uint8_t> before = Device().ReadFlash(kAdjustDataAddress, 4096);
  // No sheet: three feed attempts, then "No paper".
  EXPECT_EQ(ErrorTextOf([&] { BuildDokotaiData(Scanner(), 0); }), "No paper");
  EXPECT_FALSE(std::filesystem::exists(temp_.Path() / kDokotaiFile));
  EXPECT_FALSE(std::filesystem::exists(temp_.Path() / kDokotaiRawFile));
  EXPECT_EQ(Device().ReadFlash(kAdjustDataAddress, 4096), before);

  // A filter width without kernel is refused before the sheet is fed.
  Device().LoadPaper(1, sim::Media::WhiteCalibration);
  platform::SettingsStore::Instance().WriteInt("General", kDokotaiFilterWidthEntry, 100);
  EXPECT_NE(ErrorTextOf([&] { BuildDokotaiData(Scanner(), 0); }).find("DokotaiFilterWidth"), std::string::npos);
  EXPECT_EQ(Device().GetStatus().sheetsInFeeder, 1) << "the sheet stays in the feeder";
  EXPECT_EQ(Device().ReadFlash(kAdjustDataAddress, 4096), before);
}

}  // namespace
