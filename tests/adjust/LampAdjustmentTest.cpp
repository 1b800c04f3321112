/*
 * Tests the lamp adjustment on a simulated bench at 300 and 600 dpi, in gray and in colour. The
 * parameterized test runs AdjustLampAnapro with the scanning side at 0, checks that it returns 1
 * and puts the side back, then sets the side to 1 to measure the white level and capture dark
 * lines, and checks the LED values and the sensor-part gain and offset entries. The error test
 * makes the next matching command fail and checks that the thrown CCmdError leaves the scanning
 * side and the colour mode as they were.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "AdjustBench.h"
#include "adjust/AdjustFormulas.h"
#include "adjust/AdjustSetup.h"
#include "adjust/LampAdjustment.h"
#include "adjust/LevelMeasurement.h"
#include "adjust/SensorLines.h"
#include "scanner/Capture.h"

namespace {

using adjusttest::AdjustBench;

class LampAdjustmentTest : public ::testing::TestWithParam<std::tuple<int, bool>> {
 protected:
  int Dpi() const { return std::get<0>(GetParam()); }
  bool Colour() const { return std::get<1>(GetParam()); }
};

TEST_P(LampAdjustmentTest, BringsTheWhiteToTheGainTargetAndTheDarkJustAboveZero) {
  AdjustBench bench(Dpi(), Colour());
  CScannerLumo& scanner = bench.Scanner();
  scanner.scanningSide = 0;
  ASSERT_EQ(AdjustLampAnapro(scanner), 1);
  EXPECT_EQ(scanner.scanningSide, 0) << "the scanning side is restored";
  scanner.scanningSide = 1;

  const MeasuredLevels white = MeasureLevels(scanner, LevelType::Current);
  EXPECT_NEAR(white.level.front, 3000, 90);
  EXPECT_NEAR(white.level.back, 3000, 90);

  CSumBuf dark;
  scanner.scanOption = kReadModeDark;
  CaptureRawLines(scanner, dark);
  const SideLines sides = SplitSides(dark, Colour());
  for (const CSumBuf* side : {&sides.front, &sides.back}) {
    // The darkest dark pixel of each side must lie between 1 and 40, which is what "just above
    // zero" means here.
    EXPECT_GE(side->GetMin(), 1u) << "the dark level stays above 0";
    EXPECT_LE(side->GetMin(), 40u);
  }

  for (std::size_t side = 0; side < kSideCount; ++side) {
    for (std::size_t colour = kLedRed; colour <= kLedBlue; ++colour) {
      EXPECT_GT(scanner.activeLeds[side][colour], 0);
      EXPECT_LE(scanner.activeLeds[side][colour], LedLimit(Dpi()));
    }
    // The sensor-part values carry the channel's value.
    const std::size_t parts = side == kFront ? 3 : 6;
    // The front (side 0) checks parts 3 to 5 and the back (side 1) parts 6 to 8; each must equal
    // the channel entry indexed by the side, for example gain[kRecordActive][3] against
    // gain[kRecordActive][0].
    for (std::size_t part = parts; part < parts + 3; ++part) {
      EXPECT_EQ(scanner.gain[kRecordActive][part], scanner.gain[kRecordActive][side]);
      EXPECT_EQ(scanner.offset[kRecordActive][part], scanner.offset[kRecordActive][side]);
    }
  }
}

// The name generator gives test names such as "300Colour" or "600Gray".
INSTANTIATE_TEST_SUITE_P(ResolutionsAndModes, LampAdjustmentTest,
                         ::testing::Combine(::testing::Values(300, 600), ::testing::Bool()), [](const auto& test) {
                           return std::to_string(std::get<0>(test.param)) +
                                  (std::get<1>(test.param) ? "Colour" : "Gray");
                         });

TEST(LampAdjustmentErrorTest, ACommandErrorRestoresTheScanningSideAndColourMode) {
  AdjustBench bench(300, false);
  CScannerLumo& scanner = bench.Scanner();
  scanner.scanningSide = 0;
  // The third scan (inside the three-step light adjustment's measurements)
  // fails.
  bench.Device().FailNextCommand(sim::sense::kHardwareError, sim::CommandMatch{0x1B, std::nullopt});
  EXPECT_THROW(AdjustLampAnapro(scanner), CCmdError);
  EXPECT_EQ(scanner.scanningSide, 0);

  scanner.scanningSide = 1;
  bench.Device().FailNextCommand(sim::sense::kHardwareError, sim::CommandMatch{0x1B, std::nullopt});
  EXPECT_THROW(MeasureLevels(scanner, LevelType::ColourMax), CCmdError);
  // The bench was built in gray, so after the failed colour measurement samplesPerPixel must be
  // back at 1.
  EXPECT_EQ(scanner.samplesPerPixel, 1) << "the colour mode is restored";
}

}  // namespace
