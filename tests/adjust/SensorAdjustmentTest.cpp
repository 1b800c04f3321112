#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "AdjustBench.h"
#include "adjust/AdjustSetup.h"
#include "adjust/LedAdjustment.h"
#include "adjust/SensorAdjustment.h"
#include "adjust/SensorLines.h"
#include "adjust/Shading.h"
#include "adjust/ShadingBuffers.h"
#include "scanner/Capture.h"

namespace {

using adjusttest::AdjustBench;

// Resolution and colour.
class SensorAdjustmentTest : public ::testing::TestWithParam<std::tuple<int, bool>> {
 protected:
  int Dpi() const { return std::get<0>(GetParam()); }
  bool Colour() const { return std::get<1>(GetParam()); }
};

// The gain of the LED adjustment's measurements ("...DefaultGain").
void SetLedAdjustmentGains(CScanner& scanner) {
  for (const std::int32_t id : {kSettingGainChannel0, kSettingGainChannel1, kSettingGainChannel2}) {
    scanner.SetScanParameter(id, 1);
  }
}

// The level above dark that one LED (both sides) produces at its stored
// value, with every other LED off, read as the LED search reads it (at its
// gain).
SidePair LevelOfLed(CScanner& scanner, std::size_t colour, const SidePair& dark) {
  PrepareAdjustRead(scanner, kReadModeWhite);
  ResetLights(scanner);
  SetLedAdjustmentGains(scanner);
  for (std::size_t side = 0; side < kSideCount; ++side) {
    scanner.activeLeds[side][colour] = scanner.storedLeds[side][colour];
  }
  CSumBuf line;
  CaptureLines(scanner, line, 1, 0);
  const SideLines sides = SplitSides(line, scanner.samplesPerPixel == 3);
  return {sides.front.GetMax() - dark.front, sides.back.GetMax() - dark.back};
}

TEST_P(SensorAdjustmentTest, ConvergesOnTheTargetsAndPassesTheLevelChecks) {
  AdjustBench bench(Dpi(), Colour());
  CScannerLumo& scanner = bench.Scanner();
  ASSERT_NO_THROW(SensorAdjustment(scanner));

  EXPECT_EQ(bench.TakeProgress(),
            (std::vector<std::string>{"Sensor Adjustment Start...", "LED Adjustment...", "Offset Adjustment ...",
                                      "LED Adjustment...", "Anapro Adjustment...", "Offset Adjustment ...",
                                      "Gain Adjustment...", "Offset Adjustment ...", "Bit Adjustment..."}));

  // The white level of every pixel, dark subtracted, passed the check.
  for (const ShadingBuffer plane : {kShadingPlane1, kShadingPlane2, kShadingPlane3}) {
    const CSumBuf& white = scanner.SumBuffer(plane);
    if (!white.IsEmpty()) {
      EXPECT_GE(white.GetMin(), 100u);
    }
  }

  // Each LED of light group 1 brings its side to its target, within the
  // search's range of 3 % and a little noise.
  const tagSETTING adjusted = scanner.Record();
  PrepareAdjustRead(scanner, kReadModeWhite);
  ResetLights(scanner);
  SetLedAdjustmentGains(scanner);
  const SidePair dark = MeasureDarkMinimum(scanner, 0, 0);
  const SidePair saturation = MeasureSaturation(scanner);
  const LedTargets targets = LedAdjustmentTargets(scanner.composition, scanner.samplesPerPixel, saturation);
  // In gray blue aims at 1 above dark and red at a third of the target (see
  // GrayRedTest).
  const std::vector<std::size_t> colours =
      Colour() ? std::vector<std::size_t>{kLedRed, kLedGreen, kLedBlue} : std::vector<std::size_t>{kLedGreen};
  for (const std::size_t colour : colours) {
    const SidePair level = LevelOfLed(scanner, colour, dark);
    EXPECT_NEAR(level.front, targets.front, targets.front * 0.05) << "colour " << colour;
    EXPECT_NEAR(level.back, targets.back, targets.back * 0.05) << "colour " << colour;
  }
  if (!Colour()) {
    EXPECT_LE(adjusted.storedLeds[kFront][kLedBlue], 2);
    EXPECT_LE(adjusted.storedLeds[kBack][kLedBlue], 2);
  }
}

// The search compares the brightest white pixel with the darkest dark pixel,
// so the dark level's variation along the sensor adds to every level it
// measures. The gray red rows aim at only about 80 above dark; the search
// starts halving its step within 6 % of the target, and with a dark
// variation of 4 to 6 units (7 %) it swings between two values a step apart
// until its 32 passes are used up. The virtual scanner keeps its dark level
// flat to within 2 units so that the search can settle.
class GrayRedTest : public ::testing::TestWithParam<int> {};

TEST_P(GrayRedTest, GrayRedRowsReachTheirTarget) {
  AdjustBench bench(GetParam(), false);
  CScannerLumo& scanner = bench.Scanner();
  PrepareAdjustRead(scanner, kReadModeWhite);
  ResetLights(scanner);
  CSumBuf darkLine;
  CaptureLines(scanner, darkLine, 1, 0);
  const SideLines darkSides = SplitSides(darkLine, false);
  const std::uint32_t variation =
      std::max(darkSides.front.GetMax() - darkSides.front.GetMin(), darkSides.back.GetMax() - darkSides.back.GetMin());
  ASSERT_LE(variation, 2u) << "the virtual scanner's dark level varies too much along the sensor";

  ASSERT_NO_THROW(SensorAdjustment(scanner));
  PrepareAdjustRead(scanner, kReadModeWhite);
  ResetLights(scanner);
  SetLedAdjustmentGains(scanner);
  const SidePair dark = MeasureDarkMinimum(scanner, 0, 0);
  const LedTargets targets = LedAdjustmentTargets(scanner.composition, 1, MeasureSaturation(scanner));
  const SidePair level = LevelOfLed(scanner, kLedRed, dark);
  EXPECT_NEAR(level.front, targets.front / 3, targets.front / 3 * 0.05);
  EXPECT_NEAR(level.back, targets.back / 3, targets.back / 3 * 0.05);
}

TEST_P(SensorAdjustmentTest, ShadingCoefficientsBringTheWhiteReferenceToTheTarget) {
  AdjustBench bench(Dpi(), Colour());
  CScannerLumo& scanner = bench.Scanner();
  ASSERT_NO_THROW(SensorAdjustment(scanner));

  CSumBuf white = scanner.SumBuffer(kShadingWhiteCopy);
  const CSumBuf& black = scanner.SumBuffer(kShadingBlackReference);
  const CSumBuf& coefficients = scanner.SumBuffer(kShadingWhiteReference);
  ASSERT_EQ(white.GetSize(), coefficients.GetSize());
  EXPECT_EQ(scanner.SumBuffer(kShadingBlackCopy), black);
  EXPECT_EQ(ApplyShadingCorrection(white, black, coefficients), white.GetSize());
  // The 8.8 coefficient 4094 x 256 / v loses up to one step of v / 256 (at
  // most 16 for a 12-bit white) and the division one more.
  EXPECT_GE(white.GetMin(), 4094u - 4095u / 256 - 1);
  EXPECT_LE(white.GetMax(), 4094u);
}

INSTANTIATE_TEST_SUITE_P(ResolutionsAndModes, SensorAdjustmentTest,
                         ::testing::Combine(::testing::Values(300, 600), ::testing::Bool()), [](const auto& test) {
                           return std::to_string(std::get<0>(test.param)) +
                                  (std::get<1>(test.param) ? "Colour" : "Gray");
                         });

INSTANTIATE_TEST_SUITE_P(Resolutions, GrayRedTest, ::testing::Values(300, 600));

TEST(SensorAdjustmentDumpTest, DebugOutputWritesTheReferencesIntoTheTemporaryDirectory) {
  testsupport::TempDir temporary;
  const char* previous = std::getenv("TMPDIR");
  const std::string saved = previous != nullptr ? previous : "";
  ::setenv("TMPDIR", temporary.Path().c_str(), 1);
  {
    AdjustBench bench(300, false);
    SensorAdjustment(bench.Scanner());
    EXPECT_FALSE(std::filesystem::exists(temporary / "Black.txt")) << "no dumps without the debug switch";
    bench.Scanner().SetDebugOutput(1);
    SensorAdjustment(bench.Scanner());
  }
  if (previous != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  for (const char* name : {"Black.txt", "Shading.txt", "whiteR.txt"}) {
    std::ifstream file(temporary / name);
    const auto lines = std::count(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>(), '\n');
    EXPECT_EQ(lines, 2 * 2552) << name;
  }
}

}  // namespace
