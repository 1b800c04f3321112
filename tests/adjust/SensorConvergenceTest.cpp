#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "AdjustBench.h"
#include "adjust/AdjustSetup.h"
#include "adjust/AdjustmentCheck.h"
#include "adjust/FlashSave.h"
#include "adjust/SensorAdjustment.h"
#include "adjust/SensorLines.h"
#include "adjust/Shading.h"
#include "adjust/ShadingBuffers.h"
#include "scanner/Capture.h"

namespace {

using adjusttest::AdjustBench;
using adjusttest::ErrorTextOf;

class SensorConvergenceTest : public ::testing::TestWithParam<std::tuple<int, bool>> {
 protected:
  int Dpi() const { return std::get<0>(GetParam()); }
  bool Colour() const { return std::get<1>(GetParam()); }
};

// A white capture with the adjusted values, as the bit adjustment reads its
// white reference, corrected with the references the adjustment left.
CSumBuf ShadedWhite(CScannerLumo& scanner) {
  PrepareAdjustRead(scanner, kReadModeNearWhite);
  ActivateAdjustedValues(scanner);
  CSumBuf white;
  CaptureLines(scanner, white, 1, 0);
  ApplyShadingCorrection(white, scanner.SumBuffer(kShadingBlackReference), scanner.SumBuffer(kShadingWhiteReference));
  return white;
}

TEST_P(SensorConvergenceTest, EndsInsideTheLimitsWithTheWhiteInItsBand) {
  AdjustBench bench(Dpi(), Colour());
  CScannerLumo& scanner = bench.Scanner();
  ASSERT_EQ(ErrorTextOf([&] { SensorAdjustment(scanner); }), "");
  const AdjustmentCheck check = CheckSensorAdjustment(scanner);

  for (const std::size_t side : {kFront, kBack}) {
    const SideCheck& result = side == kFront ? check.front : check.back;
    const int gain = scanner.gain[kRecordAdjusted][side];
    const int offset = scanner.offset[kRecordAdjusted][side];
    if (Colour()) {
      // Every LED colour at half of saturation: the gain loop lands on its
      // target with room on both sides.
      EXPECT_TRUE(result.InBand()) << "side " << side << ": " << DescribeSideCheck(result);
      EXPECT_TRUE(result.atLimit.empty()) << "side " << side << ": " << DescribeSideCheck(result);
      EXPECT_GT(gain, 60) << "side " << side;
      EXPECT_LT(gain, 240) << "side " << side;
      for (std::size_t colour = kLedRed; colour <= kLedBlue; ++colour) {
        EXPECT_GT(scanner.storedLeds[side][colour], 50) << "side " << side << " colour " << colour;
        EXPECT_LT(scanner.storedLeds[side][colour], 4000) << "side " << side << " colour " << colour;
      }
    } else {
      // In gray the LED targets (a third of the target for red, the target
      // for green, 1 for blue, each 80 % x 1/2 x 1/3 of saturation) add up
      // to less than a fifth of saturation, and a gain of 255 multiplies by
      // at most 334/80 against the LED adjustment's gain of 1: the gain loop
      // cannot reach its target and the check says so.
      EXPECT_EQ(gain, 255) << "side " << side;
      EXPECT_FALSE(result.InBand()) << "side " << side << ": " << DescribeSideCheck(result);
      EXPECT_LT(result.level, result.low) << "side " << side;
      EXPECT_NE(DescribeSideCheck(result).find("gain 255"), std::string::npos) << DescribeSideCheck(result);
    }
    EXPECT_GT(offset, 0) << "side " << side;
    EXPECT_LT(offset, 255) << "side " << side;
  }
  EXPECT_EQ(check.Ok(), Colour());

  // Every pixel of a new white capture, shaded, lands at "WhiteTargetVal"
  // within "SensorTargetRange".
  const CSumBuf white = ShadedWhite(scanner);
  ASSERT_FALSE(white.IsEmpty());
  EXPECT_GE(white.GetMin(), 4094u - 4094u * 3 / 100);
  EXPECT_LE(white.GetMax(), 4095u);
}

INSTANTIATE_TEST_SUITE_P(ResolutionsAndModes, SensorConvergenceTest,
                         ::testing::Combine(::testing::Values(300, 600), ::testing::Bool()), [](const auto& test) {
                           return std::to_string(std::get<0>(test.param)) +
                                  (std::get<1>(test.param) ? "Colour" : "Gray");
                         });

}  // namespace
