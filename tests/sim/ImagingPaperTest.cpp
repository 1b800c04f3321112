// Paper path, page scans with the registration values, references seen by
// the sensors, and the ultrasonic double-feed sensor, driven as the tool's
// feed routines and feed adjustments drive them.

#include <gtest/gtest.h>

#include <algorithm>

#include "ImagingHarness.h"
#include "platform/Clock.h"

namespace imagingtest {
namespace {

constexpr std::uint32_t kFeedMask = sim::kStatusFeedSensor;
// Waiting for the sheet to leave with this mask needs both sensors clear in the same poll; any set
// bit counts as the sheet still present.
constexpr std::uint32_t kExitMask = sim::kStatusExitSensor | sim::kStatusFeedSensor;
// Level the ultrasonic steps aim for; with kLightRange a reading on target lies from 105 to 109.
constexpr int kLightTarget = 107;
constexpr int kLightRange = 2;

// The runner's FeedSheet: pick and feed motors until the sensors of the mask
// have been seen 20 times; the motors stop at the 10th.
bool FeedSheet(sim::ImagingModel& model, std::uint32_t mask, int maxPolls = 500) {
  // With no sheet in the feeder this returns before any motor is switched, so the motors keep
  // their state.
  if ((model.SensorStatusBits() & sim::kStatusSheetInFeeder) == 0) {
    return false;
  }
  model.SetPickMotor(true, 200, false);
  model.SetMainMotor(true, 300, false);
  // Polls that miss the mask do not reset the countdown, so the 20 sightings need not be
  // consecutive. Counting down from 20, the motors stop on the 11th sighting (countdown 9) and the
  // function returns on the 20th.
  int countdown = 20;
  for (int poll = 0; poll < maxPolls; ++poll) {
    if ((model.SensorStatusBits() & mask) != 0) {
      --countdown;
      if (countdown == 9) {
        model.SetMainMotor(false, 0, false);
        model.SetPickMotor(false, 0, false);
      }
      if (countdown == 0) {
        return true;
      }
    }
  }
  // On timeout both motors are stopped before failure is reported.
  model.SetMainMotor(false, 0, false);
  model.SetPickMotor(false, 0, false);
  return false;
}

// The runner's WaitSheetOut: feed motor and pick motor in reverse until the
// sensors of the mask stay clear for 20 polls.
bool WaitSheetOut(sim::ImagingModel& model, std::uint32_t mask, int maxPolls = 1000) {
  model.SetMainMotor(true, 300, false);
  // The third argument reverses the pick motor, which the first test relies on so that no further
  // sheet is taken from the feeder.
  model.SetPickMotor(true, 300, true);
  // The zero check comes before the decrement, so success needs 21 clear polls; polls that still
  // see the sheet are skipped, not counted back up.
  int countdown = 20;
  for (int poll = 0; poll < maxPolls; ++poll) {
    if ((model.SensorStatusBits() & mask) == 0) {
      if (countdown == 0) {
        model.SetMainMotor(false, 0, false);
        model.SetPickMotor(false, 0, false);
        return true;
      }
      --countdown;
    }
  }
  // Unlike FeedSheet, a timeout here leaves both motors running.
  return false;
}

// Builds a 64-byte DFD data page whose 16-bit fields are big-endian. Bytes 2-3 hold 107 x 150 =
// 16050 (0x3E, 0xB2), byte 5 holds 100, and bytes 6-7 hold the target, so 96 is stored as 0x00,
// 0x60.
void WriteDfdData(sim::ImagingModel& model, int target) {
  std::vector<std::uint8_t> page(64, 0);
  const int coefficient = kLightTarget * 150;
  page[2] = static_cast<std::uint8_t>(coefficient >> 8);
  page[3] = static_cast<std::uint8_t>(coefficient);
  page[5] = 100;
  page[6] = static_cast<std::uint8_t>(target >> 8);
  page[7] = static_cast<std::uint8_t>(target);
  model.SetDfdData(page);
}

// A failed ASSERT in a void helper only returns from the helper; the calling test carries on and
// reports its own later failures.
void ScanOnePage(sim::ImagingModel& model) {
  ASSERT_TRUE(model.ApplySensorPage(SensorPage(AdjustedSettings(300, 1, false))).accepted);
  ASSERT_TRUE(model.ApplyModePage(ScanModePage(false, true)).accepted);
  ASSERT_TRUE(model.ApplyWindowPage(WindowPage(0, 300, 300, 2808, 4200, 1, 8, 16)).accepted);
  const std::uint8_t ids[] = {0};
  ASSERT_EQ(model.StartScan(ids), sim::StartStatus::Started);
  ReadAll(model);
}

TEST(ImagingPaper, FeedAndExitSensorsFollowTheSheet) {
  sim::ImagingModel model;
  EXPECT_EQ(model.SensorStatusBits(), 0u);
  // With an empty feeder FeedSheet fails at once, before any motor runs.
  EXPECT_FALSE(FeedSheet(model, kFeedMask)) << "Not Paper";
  model.LoadFeeder(sim::Media::PlainPaper, 2);
  EXPECT_EQ(model.SensorStatusBits(), sim::kStatusSheetInFeeder);
  ASSERT_TRUE(FeedSheet(model, kFeedMask));
  EXPECT_NE(model.SensorStatusBits() & sim::kStatusFeedSensor, 0u) << "the sheet rests on the feed sensor";
  EXPECT_EQ(model.SheetsInFeeder(), 1);
  ASSERT_TRUE(WaitSheetOut(model, kExitMask));
  EXPECT_FALSE(model.SheetInPath());
  // Of the 2 sheets loaded, the fed one has left the path, so the count stays at 1.
  EXPECT_EQ(model.SheetsInFeeder(), 1) << "the reversed pick motor takes no further sheet";
  EXPECT_EQ(model.SensorStatusBits(), sim::kStatusSheetInFeeder);
}

TEST(ImagingPaper, TheExitSensorSeesTheSheetOnItsWayOut) {
  sim::ImagingModel model;
  model.LoadFeeder(sim::Media::PlainPaper, 1);
  ASSERT_TRUE(FeedSheet(model, kFeedMask));
  model.SetMainMotor(true, 300, false);
  bool sawExit = false;
  // The loop ends when the sheet leaves the path or after 200 polls; sawExit latches the exit bit
  // if any poll saw it.
  for (int poll = 0; poll < 200 && model.SheetInPath(); ++poll) {
    const std::uint32_t status = model.SensorStatusBits();
    sawExit = sawExit || (status & sim::kStatusExitSensor) != 0;
  }
  EXPECT_TRUE(sawExit);
  EXPECT_FALSE(model.SheetInPath());
}

TEST(ImagingPaper, MotorsMoveThePaperWithTheClock) {
  sim::ImagingModel model;
  model.LoadFeeder(sim::Media::PlainPaper, 1);
  ASSERT_TRUE(FeedSheet(model, kFeedMask));
  model.SetMainMotor(true, 100, false);
  // A single status poll follows real sleep time, so the sheet leaving depends on elapsed time
  // rather than on the number of polls.
  platform::Clock::Sleep(std::chrono::milliseconds(2000));
  model.SensorStatusBits();
  EXPECT_FALSE(model.SheetInPath()) << "two seconds at high speed carry the sheet out";
}

TEST(ImagingPaper, StuckBitsOverrideTheSensors) {
  sim::ImagingModel model;
  model.LoadFeeder(sim::Media::PlainPaper, 1);
  sim::Faults f;
  f.stuckOnBits = sim::kStatusFeedSensor | 0x80000000u;
  f.stuckOffBits = sim::kStatusSheetInFeeder;
  model.SetFaults(f);
  EXPECT_EQ(model.SensorStatusBits(), sim::kStatusFeedSensor | 0x80000000u);
  // The same masks act on any word: 0x41000004 comes back as 0xC0000104, with bit 31 forced on by
  // the stuck-on mask.
  EXPECT_EQ(model.ApplyStuckBits(0x41000004u), 0xC0000104u);
  EXPECT_EQ(model.GetFaults(), f);
}

TEST(ImagingPaper, PageScanNeedsPaper) {
  sim::ImagingModel model;
  ASSERT_TRUE(model.ApplyWindowPage(WindowPage(0, 300, 300, 2808, 100, 1, 8, 16)).accepted);
  const std::uint8_t ids[] = {0};
  // Without paper the start is refused and the object-position call fails as well. Once a sheet is
  // loaded, the start draws it, which leaves the feeder empty.
  EXPECT_EQ(model.StartScan(ids), sim::StartStatus::NoPaper);
  EXPECT_FALSE(model.ObjectPosition(5));
  model.LoadFeeder(sim::Media::PlainPaper, 1);
  EXPECT_EQ(model.StartScan(ids), sim::StartStatus::Started);
  EXPECT_EQ(model.SheetsInFeeder(), 0);
}

TEST(ImagingPaper, SensorsSeeTheReferenceTheSheetOrThePlate) {
  sim::ImagingModel model;
  CaptureSettings s = AdjustedSettings(300, 1);
  const auto level = [&]() {
    const auto line = Capture(model, s, kWhiteRead);
    // Level of one pixel near the middle of the line: plane 0, front side, pixel 1276.
    return Split(line, s)[0][0][1276];
  };
  const double far = level();
  model.LoadFeeder(sim::Media::WhiteCalibration, 1);
  ASSERT_TRUE(model.ObjectPosition(5));
  const double sheet = level();
  // 0.90 / 0.80 is 1.125, so the measured ratio must lie between 1.095 and 1.155.
  EXPECT_NEAR(sheet / far, 0.90 / 0.80, 0.03) << "the calibration sheet at the glass is brighter";
  // The adjustment read (509) reads the sheet while moving it.
  const auto moving = Capture(model, s, kAdjustRead);
  EXPECT_NEAR(Split(moving, s)[0][0][1276], sheet, 20);
  ASSERT_TRUE(model.ObjectPosition(4));
  EXPECT_NEAR(level(), far, 15);
  // A shading sheet laid across the scan line by hand, then taken away.
  model.PlaceSheetAtScanLine(sim::Media::ShadingSheet);
  EXPECT_NEAR(level() / far, 0.92 / 0.80, 0.03);
  model.ClearPath();
  EXPECT_NEAR(level(), far, 15);
  model.SetWhitePlate(true);
  EXPECT_GT(level(), sheet) << "the white plate close to the sensors";
  // The far reference is dimmer towards the ends than the plate.
  model.SetWhitePlate(false);
  const auto farLine = Split(Capture(model, s, kWhiteRead), s)[0][0];
  model.SetWhitePlate(true);
  const auto nearLine = Split(Capture(model, s, kWhiteRead), s)[0][0];
  // Pixel 20 lies near the line's end and pixel 1276 near its middle. The near/far ratio at the
  // end must exceed the ratio at the middle by more than 0.02.
  EXPECT_GT(nearLine[20] / farLine[20], nearLine[1276] / farLine[1276] + 0.02);
}

// The registration adjustment: preset, scan the printed chart, find the
// edges in the columns at 1/6 and 5/6 of the width, store the result.
struct Registration {
  // first is derived from the bottom margin and second from the top margin; top and bottom are
  // counts of lines in the 300 dpi image.
  int first;
  int second;
  int top;
  int bottom;
};

// Finds the first drop of more than threshold across four samples (p[i-2] against p[i+2]) and
// returns the index of the darker sample, i + 2. A profile of four or fewer samples, or one with
// no such drop, gives 0.
int SearchTopEdge(const std::vector<int>& p, int threshold) {
  if (p.size() <= 4) {
    return 0;
  }
  for (std::size_t i = 2; i + 3 <= p.size(); ++i) {
    if (p[i - 2] - p[i + 2] > threshold) {
      return static_cast<int>(i) + 2;
    }
  }
  return 0;
}

// Looks for the same drop but scans backwards from the end, and returns how many samples follow
// the darker sample. With 100 samples and the drop at i = 90, that is 100 - 90 - 3 = 7. The loop
// ends after i = 2, so the unsigned index never wraps.
int SearchBottomEdge(const std::vector<int>& p, int threshold) {
  if (p.size() <= 4) {
    return 0;
  }
  for (std::size_t i = p.size() - 3; i >= 2; --i) {
    if (p[i - 2] - p[i + 2] > threshold) {
      return static_cast<int>(p.size() - i - 3);
    }
  }
  return 0;
}

Registration RegistAdjustment(sim::ImagingModel& model) {
  // 300 * 200 / 600 = 100, written as +100 and -100.
  const int preset = 300 * 200 / 600;
  model.SetRegistration(static_cast<std::int16_t>(preset), static_cast<std::int16_t>(-preset));
  model.LoadFeeder(sim::Media::RegistrationChart, 1);
  EXPECT_TRUE(model.ApplySensorPage(SensorPage(AdjustedSettings(300, 1, false))).accepted);
  EXPECT_TRUE(model.ApplyModePage(ScanModePage(false, true)).accepted);
  EXPECT_TRUE(model.ApplyWindowPage(WindowPage(0, 300, 300, 2808, 4200, 1, 8, 16)).accepted);
  const std::uint8_t ids[] = {0};
  EXPECT_EQ(model.StartScan(ids), sim::StartStatus::Started);
  const auto image = ConvertPage(ReadAll(model), 2808, false, 300);
  // With w = 2552 the sampled columns are 425 and 2126 (12760 / 6, truncated); 425 is the column
  // the next test checks.
  const int w = 2552;
  std::vector<int> left;
  std::vector<int> right;
  for (const auto& row : image) {
    left.push_back(row[w / 6]);
    right.push_back(row[5 * w / 6]);
  }
  Registration r{};
  // Integer averages truncate, so edges at 43 and 44 give 43.
  r.top = (SearchTopEdge(left, 20) + SearchTopEdge(right, 20)) / 2;
  r.bottom = (SearchBottomEdge(left, 20) + SearchBottomEdge(right, 20)) / 2;
  // The margins are doubled by x 600 / 300. A top margin of 43 lines gives second = 86 - 100 =
  // -14, the value the first registration test expects.
  r.first = preset - r.bottom * 600 / 300;
  r.second = r.top * 600 / 300 - preset;
  return r;
}

TEST(ImagingRegistration, AdjustmentFindsTheLeadingEdgeErrorAndIsRepeatable) {
  sim::ImagingModel model;
  const Registration r = RegistAdjustment(model);
  EXPECT_GT(r.top, 20) << "the preset shows background above the sheet";
  EXPECT_GT(r.bottom, 20) << "and blank lines after it";
  EXPECT_EQ(r.second, -14) << "the scanner's leading-edge error";
  // RegistAdjustment writes the preset again before scanning, so equal results show that the
  // measurement repeats.
  const Registration again = RegistAdjustment(model);
  EXPECT_EQ(again.first, r.first);
  EXPECT_EQ(again.second, r.second);
}

TEST(ImagingRegistration, StoredValuesPlaceTheEdges) {
  sim::ImagingModel model;
  const Registration r = RegistAdjustment(model);
  model.SetRegistration(static_cast<std::int16_t>(r.first), static_cast<std::int16_t>(r.second));
  model.LoadFeeder(sim::Media::RegistrationChart, 1);
  ASSERT_TRUE(model.ApplyWindowPage(WindowPage(0, 300, 300, 2808, 4200, 1, 8, 16)).accepted);
  const std::uint8_t ids[] = {0};
  ASSERT_EQ(model.StartScan(ids), sim::StartStatus::Started);
  const auto image = ConvertPage(ReadAll(model), 2808, false, 300);
  // An A4 sheet is 3508 lines at 300 dpi; the page now starts on the sheet and
  // ends a few lines after it.
  ASSERT_GE(image.size(), 3508u);
  EXPECT_LE(image.size(), 3508u + 8);
  const int column = 425;
  // 0.45 * 250 = 112.5, so the first and last sheet lines must read from 102.5 to 122.5.
  EXPECT_NEAR(image.front()[column], 0.45 * 250, 10) << "the first line is the printed chart";
  EXPECT_NEAR(image[3507][column], 0.45 * 250, 10);
  EXPECT_EQ(image.back()[column], 0) << "lines after the trailing edge are blank";
  // Without the end-at-paper-end flag the page has the window's length.
  model.LoadFeeder(sim::Media::RegistrationChart, 1);
  ASSERT_TRUE(model.ApplyModePage(ScanModePage(false, false)).accepted);
  ASSERT_EQ(model.StartScan(ids), sim::StartStatus::Started);
  // 4200 lines of 2808 bytes, that is 11,793,600 bytes, are still to be read.
  EXPECT_EQ(model.RemainingBytes(), 4200u * 2808);
}

TEST(ImagingUltrasonic, CalibrationAndDecisionTargetConverge) {
  sim::ImagingModel model;
  // Five sheets: one for stage 1 and at most one for each of the four stage-2 passes.
  model.LoadFeeder(sim::Media::PlainPaper, 5);
  WriteDfdData(model, 96);
  ASSERT_TRUE(FeedSheet(model, kFeedMask));
  // Stage 1: calibration value from 0 until the level through one sheet is
  // within the range of the light target.
  int value = 0;
  bool found = false;
  // The value moves one step per pass: up while the level is above the target and down while it is
  // below, held within 0..255. The 256 steps cover the whole range from 0.
  for (int step = 0; step < 256 && !found; ++step) {
    model.SetDfdCalibration(static_cast<std::uint8_t>(value));
    const int d = model.AdReading()[2] - kLightTarget;
    if (std::abs(d) <= kLightRange) {
      found = true;
    } else if (d > 0 && value < 255) {
      ++value;
    } else if (d < 0 && value > 0) {
      --value;
    }
  }
  ASSERT_TRUE(found) << "DFD Adjustment Fault.";
  EXPECT_GT(value, 100);
  EXPECT_LT(value, 250);
  ASSERT_TRUE(WaitSheetOut(model, kExitMask));
  // Stage 2: decision target from the average level, one sheet per pass.
  int target = model.AdReading()[3];
  bool done = false;
  for (int pass = 1; pass <= 4 && !done; ++pass) {
    WriteDfdData(model, target);
    ScanOnePage(model);
    const int e = model.DfdAdjustValue() - kLightTarget;
    if (std::abs(e) <= kLightRange) {
      done = true;
    } else {
      // The first correction is doubled, and & 0xFF keeps the target in one byte. Example: target
      // 96 and an adjust value of 110 give e = 3, so pass 1 leaves a target of 102.
      target = (target + (pass == 1 ? 2 * e : e)) & 0xFF;
    }
  }
  EXPECT_TRUE(done) << "NG";
  // The ultrasonic check without paper: level 118..255, noise up to 40.
  for (int i = 0; i < 20; ++i) {
    // Index 7 carries the level, index 8 the noise, and bits 0x0C of index 42 the paper state, as
    // the messages here and in the last test read them.
    const auto reading = model.UltrasonicReading();
    EXPECT_GE(reading[7], 118);
    EXPECT_LE(reading[8], 40);
    EXPECT_EQ(reading[42] & 0x0C, 0) << "no paper, no double feed";
  }
}

TEST(ImagingUltrasonic, RegistAdjustmentDfdPartKeepsTheTargetOnAGoodScanner) {
  sim::ImagingModel model;
  model.SetDfdCalibration(174);
  const int target = 96;
  WriteDfdData(model, target);
  const int average = model.AdReading()[3];
  // Integer division truncates toward zero, so an average of 91 gives (96 - 91) / 2 = 2.
  const int revision = (target - average) / 2;
  model.LoadFeeder(sim::Media::PlainPaper, 1);
  ScanOnePage(model);
  const int coefficient = model.DfdAdjustValue() + revision;
  // The result stays within 3 of 96 only while coefficient stays close to 107, since 96 x 107 /
  // 107 = 96.
  const int newTarget = target * coefficient / kLightTarget;
  EXPECT_NEAR(newTarget, target, 3);
}

TEST(ImagingUltrasonic, TwoSheetsBlockTheSoundAndNoiseIsAFault) {
  sim::ImagingModel model;
  model.SetDfdCalibration(174);
  model.LoadFeeder(sim::Media::PlainPaper, 1);
  // The test expects the first feed to read as a single sheet and the second, with this extra
  // sheet, as a double feed.
  model.LoadDoubleFeed(sim::Media::PlainPaper);
  // Captured before any paper is fed, as the unblocked reference.
  const auto idle = model.DfdWaveform(1024);
  ASSERT_TRUE(FeedSheet(model, kFeedMask));
  const int one = model.UltrasonicReading()[7];
  EXPECT_NEAR(one, kLightTarget, 4);
  EXPECT_EQ(model.UltrasonicReading()[42] & 0x0C, 0x04) << "paper, no double feed";
  ASSERT_TRUE(WaitSheetOut(model, kExitMask));
  ASSERT_TRUE(FeedSheet(model, kFeedMask));
  const auto reading = model.UltrasonicReading();
  EXPECT_LT(reading[7], 30);
  EXPECT_EQ(reading[42] & 0x0C, 0x0C) << "double feed by level";
  const auto blocked = model.DfdWaveform(1024);
  ASSERT_EQ(blocked.size(), 1024u);
  // Peak-to-peak swing: the largest sample minus the smallest.
  const auto swing = [](const std::vector<std::uint8_t>& w) {
    const auto [lo, hi] = std::minmax_element(w.begin(), w.end());
    return *hi - *lo;
  };
  EXPECT_GT(swing(idle), 4 * swing(blocked));
  ASSERT_TRUE(WaitSheetOut(model, kExitMask));
  // Bit 0x80 of index 42 must still be set after the sheets have left the path.
  EXPECT_NE(model.UltrasonicReading()[42] & 0x80, 0) << "the last feed was a double feed";

  sim::Faults f;
  f.noisyUltrasonic = true;
  model.SetFaults(f);
  int noisy = 0;
  for (int i = 0; i < 20; ++i) {
    noisy += model.UltrasonicReading()[8] > 40 ? 1 : 0;
  }
  // Every one of the 20 readings must show noise above 40, the limit the no-paper check in the
  // first ultrasonic test allows.
  EXPECT_EQ(noisy, 20);
}

}  // namespace
}  // namespace imagingtest
