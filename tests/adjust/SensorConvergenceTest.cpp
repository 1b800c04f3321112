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

  // Both light groups light the line (each at half of the saturation rate),
  // so the gain loop lands on its target with room on both sides, in gray
  // (where the LEDs together give 4/9 of the rate) as in colour.
  constexpr int kGainMin = 35;  // "RedGainMin" and "GrayGainMin"
  for (const std::size_t side : {kFront, kBack}) {
    const SideCheck& result = side == kFront ? check.front : check.back;
    const int gain = scanner.gain[kRecordAdjusted][side];
    const int offset = scanner.offset[kRecordAdjusted][side];
    EXPECT_TRUE(result.InBand()) << "side " << side << ": " << DescribeSideCheck(result);
    EXPECT_TRUE(result.atLimit.empty()) << "side " << side << ": " << DescribeSideCheck(result);
    EXPECT_GT(gain, kGainMin) << "side " << side;
    EXPECT_LT(gain, 250) << "side " << side;
    EXPECT_GT(offset, 0) << "side " << side;
    EXPECT_LT(offset, 255) << "side " << side;
    for (std::size_t led = kLedRed; led <= kLedOppositeBlue; ++led) {
      const int value = scanner.storedLeds[side][led];
      const bool blue = led == kLedBlue || led == kLedOppositeBlue;
      if (!Colour() && blue) {
        // In gray blue aims at 1 above dark: any light overshoots it.
        EXPECT_EQ(value, 1) << "side " << side << " led " << led;
        continue;
      }
      EXPECT_GT(value, 1) << "side " << side << " led " << led;
      EXPECT_LT(value, 4000) << "side " << side << " led " << led;
    }
  }
  EXPECT_TRUE(check.Ok());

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
