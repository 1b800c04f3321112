/*
 * Fixes the adjustment arithmetic with tables of inputs and expected outputs. It covers
 * interpolation, offset and gain models, LED limits, first estimates and search steps, the LED row
 * table and targets, shading, and range checks. Every case calls a free function or a small object
 * directly, with no scanner. Only the LED target tests touch the settings store, which they point
 * at a fresh temporary directory.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "adjust/AdjustFormulas.h"
#include "adjust/CLEDAdjustment.h"
#include "adjust/LedAdjustment.h"
#include "adjust/LevelCheck.h"
#include "adjust/LightAdjustment.h"
#include "adjust/Shading.h"
#include "base/CSumBuf.h"
#include "link/LogCapture.h"
#include "platform/SettingsStore.h"
#include "support/TempDir.h"

namespace {

struct InterpolateCase {
  std::int32_t x1, y1, x2, y2, y, expected;
};

// The cases fit the x on the line through (x1,y1) and (x2,y2) at level y. In the first case, 200 +
// (1325-269)*700/942 = 984 after truncation. Equal levels and a level of 0 both return 0 instead.
TEST(InterpolateTest, Table) {
  const InterpolateCase cases[] = {
      {200, 269, 900, 1211, 1325, 984},  // between the two references
      {200, 200, 900, 900, 1100, 1100},  // a line through the origin
      {200, 300, 900, 1000, 100, 0},     // below the dark reference: extrapolated to 0
      {200, 300, 900, 1000, 50, -50},    // and beyond, negative
      {200, 300, 900, 300, 500, 0},      // equal levels
      {200, 300, 900, 1000, 0, 0},       // a level of 0
      {900, 1000, 200, 300, 650, 550},   // the points in either order
      {0, 0, 10, 3, 1, 3},               // truncation toward zero
      {0, 0, 10, -3, 1, -3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Interpolate(c.x1, c.y1, c.x2, c.y2, c.y), c.expected)
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " at " << c.y;
  }
}

struct OffsetCase {
  std::int64_t dark;
  std::int32_t gain;
  std::int32_t expected;
};

// The fixed arguments put Min at 10 and Max at 200 with a measuring offset of 10. A dark level
// anywhere from Min to Max returns the measuring offset unchanged. Results are capped at 255 and
// can go negative below Min.
TEST(SinglePassOffsetTest, Table) {
  // Min 10, Max 200, measured at offset 10.
  const OffsetCase cases[] = {
      {10, 0, 10},     // equal to Min keeps the measuring offset
      {200, 0, 10},    // equal to Max too
      {220, 0, 51},    // 335 * 210 * 2000 / 2743650
      {220, 35, 45},   // a higher gain needs less offset
      {9, 0, 0},       // just below Min: 335 * -1 * 2000 / 2743650 truncates to 0
      {0, 0, -2},      // well below: negative, the channel cannot be adjusted
      {4095, 0, 255},  // at most 255
      {4095, 1, 255},  // no overflow on the way
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SinglePassOffset(c.dark, 10, 200, c.gain, 10), c.expected) << "dark " << c.dark << " gain " << c.gain;
  }
}

TEST(GainLoopStepTest, Table) {
  // At or above 4095 the level counts as saturated and the gain is kept. A level of 0 drives the
  // gain to the maximum of 255.
  EXPECT_EQ(GainLoopStep(35, 4095, 3685, 255), 35) << "a saturated level keeps the gain";
  EXPECT_EQ(GainLoopStep(35, 5000, 3685, 255), 35);
  EXPECT_EQ(GainLoopStep(35, 1830, 3685, 255), 187);
  EXPECT_EQ(GainLoopStep(187, 1830, 3685, 255), 255) << "262, at most the maximum";
  EXPECT_EQ(GainLoopStep(35, 3685, 3685, 255), 35) << "on target the gain stays";
  // The result 18 is below the gain of 35, so above the target the loop lowers the gain.
  EXPECT_EQ(GainLoopStep(35, 3900, 3685, 255), 18) << "above the target the gain drops below the minimum";
  EXPECT_EQ(GainLoopStep(35, 0, 3685, 255), 255);
}

struct ModelOffsetCase {
  std::int32_t gain;
  std::int64_t level;
  std::int32_t offset;
  std::int32_t expected;
};

TEST(ModelOffsetTest, Table) {
  const ModelOffsetCase cases[] = {
      {0, 10, 5, 5},        // on target: unchanged
      {0, 1000, 5, 211},    // 5 + 351 * 990 * 156 / 262400
      {0, 0, 0, 0},         // below 0: clamped
      {0, 4095, 200, 255},  // above 255: clamped
      {114, 29, 14, 15},   {255, 10, 100, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModelOffset(c.gain, c.level, c.offset), c.expected) << c.gain << " " << c.level << " " << c.offset;
  }
}

struct ModelGainCase {
  std::int32_t gain;
  std::int64_t level;
  std::int32_t target;
  std::int32_t expected;
};

TEST(ModelGainTest, Table) {
  const ModelGainCase cases[] = {
      {0, 1325, 3000, 114},  // (351 c - 656 b) / (c + 3 b)
      {0, 3000, 3000, 0},    // already on target at gain 0
      {0, 4000, 3000, 0},    // negative: clamped to 0
      {0, 1, 3000, 255},     // far too weak: clamped to 255
      {0, 0, 0, 255},        // c + 3 b = 0
      {100, 3000, 3000, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModelGain(c.gain, c.level, c.target), c.expected) << c.gain << " " << c.level << " " << c.target;
  }
}

TEST(LedLimitTest, ScalesTheLargestToTheLimitAndTheOthersAlike) {
  // Both 200 and 300 dpi share the limit 850, and 600 dpi doubles it.
  EXPECT_EQ(LedLimit(300), 850);
  EXPECT_EQ(LedLimit(200), 850);
  EXPECT_EQ(LedLimit(600), 1700);
  // The largest value is scaled to the limit and the others by the same ratio, truncated:
  // 900*850/1200 = 637.5 becomes 637. The second case shows the largest value's position does not
  // matter.
  EXPECT_EQ(ScaleToLimit({1200, 900, 600}, 850), (std::array<std::uint16_t, 3>{850, 637, 425}));
  EXPECT_EQ(ScaleToLimit({600, 1200, 900}, 850), (std::array<std::uint16_t, 3>{425, 850, 637}));
  EXPECT_EQ(ScaleToLimit({850, 10, 0}, 850), (std::array<std::uint16_t, 3>{850, 10, 0})) << "at the limit: kept";
}

TEST(ReferencePowerTest, DefaultsByResolution) {
  EXPECT_EQ(DefaultReferencePowers(300), (std::array<std::int32_t, 3>{450, 700, 500}));
  EXPECT_EQ(DefaultReferencePowers(600), (std::array<std::int32_t, 3>{900, 1400, 1000}));
  // 200 dpi takes the same reference powers as 600 dpi, double those of 300 dpi.
  EXPECT_EQ(DefaultReferencePowers(200), (std::array<std::int32_t, 3>{900, 1400, 1000}));
}

TEST(LightColourWeightsTest, Table) {
  using W = std::array<std::int32_t, 3>;
  EXPECT_EQ(LightColourWeights(3, 2, 1), (W{4096, 4096, 4096})) << "colour ignores the switches";
  // In gray, 1365 is a third of 4096 truncated, so each colour counts equally. The switches move
  // the whole 4096, or two halves of 2048, onto chosen colours.
  EXPECT_EQ(LightColourWeights(1, 0, 0), (W{1365, 1365, 1365}));
  EXPECT_EQ(LightColourWeights(1, 1, 0), (W{4096, 0, 0}));
  EXPECT_EQ(LightColourWeights(1, 3, 0), (W{0, 0, 4096}));
  EXPECT_EQ(LightColourWeights(1, 0, 2), (W{2048, 0, 2048}));
  EXPECT_EQ(LightColourWeights(1, 1, 3), (W{2048, 2048, 0})) << "the third switch wins";
}

TEST(LedFirstEstimateTest, Table) {
  // 200*900 divided by 349-80 = 269 gives 669.1, truncated to 669. A difference of zero or less
  // divides by 1 instead, so 200*30 = 6000.
  EXPECT_EQ(LedFirstEstimate(200, 900, 80 + 269, 80), 669);
  EXPECT_EQ(LedFirstEstimate(200, 30, 80, 80), 6000) << "a level not above dark divides by 1";
  EXPECT_EQ(LedFirstEstimate(200, 30, 70, 80), 6000);
  EXPECT_EQ(LedFirstEstimate(200, 900, 80, 80), 8191) << "at most 8191";
  EXPECT_EQ(LedFirstEstimate(200, 1, 80 + 260, 80), 0);
}

struct SearchCase {
  const char* what;
  LedSearchSide before;
  std::int64_t level;  // dark is 100
  std::int32_t target;
  LedSearchSide after;
};

TEST(LedSearchStepTest, Table) {
  // SensorTargetRange 3: done within 3 %, the step halves below 6 %.
  const SearchCase cases[] = {
      {"at the top", {8191, 64, false}, 4000, 900, {8191, 64, true}},
      {"above the top", {9000, 64, false}, 4000, 900, {8191, 64, true}},
      {"at the bottom", {1, 64, false}, 100, 900, {1, 64, true}},
      {"at 0", {0, 64, false}, 100, 900, {1, 64, true}},
      {"within range", {500, 64, false}, 100 + 927, 900, {500, 64, true}},
      {"too high by 10 %", {500, 64, false}, 100 + 990, 900, {436, 64, false}},
      {"too high with a value below the step", {40, 64, false}, 100 + 990, 900, {40, 64, false}},
      {"too low by 50 %: proportional", {500, 64, false}, 100 + 600, 900, {750, 64, false}},
      {"too low by 10 %: by the step", {500, 64, false}, 100 + 818, 900, {564, 64, false}},
      {"too low by 5 %: the step halves", {500, 64, false}, 100 + 857, 900, {564, 32, false}},
      {"the step reaches 1: done unmeasured", {500, 2, false}, 100 + 857, 900, {525, 1, true}},
      {"too low near the top: at most 8191", {8000, 64, false}, 100 + 600, 900, {8191, 64, false}},
      {"target 0: judged against 1", {500, 64, false}, 100 + 1, 0, {436, 64, false}},
      {"target 0 and nothing above dark", {500, 64, false}, 100, 0, {500, 64, true}},
      {"nothing above dark: judged against 1", {500, 64, false}, 100, 900, {8191, 64, false}},
  };
  for (const auto& c : cases) {
    LedSearchSide side = c.before;
    LedSearchStep(side, c.level, 100, c.target, 3);
    EXPECT_EQ(side.value, c.after.value) << c.what;
    EXPECT_EQ(side.step, c.after.step) << c.what;
    EXPECT_EQ(side.done, c.after.done) << c.what;
  }
}

TEST(LedAdjustmentTableTest, RowsCarryTheirIdsAndTargets) {
  // Front ids run over odd numbers from 23 to 33, each back id is one above its front id, and
  // targets start at 0.
  CLEDAdjustment table;
  const std::int32_t frontIds[] = {23, 25, 27, 29, 31, 33};
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(table.GetFrontId(row), frontIds[row]);
    EXPECT_EQ(table.GetBackId(row), frontIds[row] + 1);
    EXPECT_EQ(table.GetFrontTarget(row), 0);
  }
  table.SetTargets(2, 7, 8);
  EXPECT_EQ(table.GetFrontTarget(2), 7);
  EXPECT_EQ(table.GetBackTarget(2), 8);
  // A row outside 0 to 5 returns 0 for ids and targets instead of failing.
  for (const int outside : {-1, 6, 100}) {
    EXPECT_EQ(table.GetFrontId(outside), 0);
    EXPECT_EQ(table.GetBackId(outside), 0);
    EXPECT_EQ(table.GetFrontTarget(outside), 0);
    EXPECT_EQ(table.GetBackTarget(outside), 0);
  }
}

// The profile values of the LED targets live in the settings store.
class LedTargetsTest : public ::testing::Test {
 protected:
  // A fresh temporary directory per test keeps WriteInt calls from reaching other tests or the
  // real profile.
  void SetUp() override { platform::SettingsStore::Instance().SetDirectory(profile_.Path()); }
  testsupport::TempDir profile_;
};

TEST_F(LedTargetsTest, ByComposition) {
  const SidePair saturation{1811, 1784};
  LedTargets colour = LedAdjustmentTargets(5, 3, saturation);
  // In colour each side's target is half its saturation, truncated: 1811/2 gives 905.
  EXPECT_EQ(colour.front, 905);
  EXPECT_EQ(colour.back, 892);
  LedTargets gray = LedAdjustmentTargets(2, 1, saturation);
  EXPECT_EQ(gray.front, 241);  // 80 % x 1811 / 2 / 3
  EXPECT_EQ(gray.back, 237);
  LedTargets other = LedAdjustmentTargets(0, 3, saturation);
  EXPECT_EQ(other.front, 3);
  EXPECT_EQ(other.back, 3);

  platform::SettingsStore::Instance().WriteInt("Scanner", "SensorSaturateRateColorBack", 50);
  // A rate of 50 halves the back target: 1784*50/100/2 = 446.
  EXPECT_EQ(LedAdjustmentTargets(5, 3, saturation).back, 446);
}

TEST(ShadingTest, CoefficientsMapTheWhiteToTheTarget) {
  // The coefficient is target*256/white, so 4094*256/2047 = 512. A white of 0 gives 0 rather than
  // a division.
  EXPECT_EQ(ShadingCoefficient(4094, 2047), 512u) << "a gain of 2.0 in 8.8 fixed point";
  EXPECT_EQ(ShadingCoefficient(4094, 4094), 256u);
  EXPECT_EQ(ShadingCoefficient(4094, 0), 0u) << "a white equal to its black";
  EXPECT_EQ(ShadingCoefficient(0x01000FFE, 2047), 512u) << "only the low 24 bits of the target count";
  // 0xFFFFFF*256 does not fit 32 bits during the calculation, yet the result comes out exact.
  EXPECT_EQ(ShadingCoefficient(0xFFFFFF, 1), 0xFFFFFF00u) << "no overflow";

  CSumBuf white(4);
  white[0] = 2047;
  white[1] = 0;
  white[2] = 4094;
  white[3] = 1;
  MakeShadingCoefficients(white, 4094);
  // A white of 1 gives the largest coefficient, 4094*256 = 1048064.
  EXPECT_EQ(white.Values(), (std::vector<std::uint32_t>{512, 0, 256, 1048064}));
}

TEST(ShadingTest, ApplicationSubtractsBlackScalesAndLimits) {
  EXPECT_EQ(ApplyShading(100, 100, 512), 0u) << "at black";
  EXPECT_EQ(ApplyShading(50, 100, 512), 0u) << "below black";
  // Black is subtracted, then the rest is scaled by coefficient/256: (2147-100)*512/256 = 4094.
  EXPECT_EQ(ApplyShading(2147, 100, 512), 4094u);
  EXPECT_EQ(ApplyShading(4095, 0, 256), 4095u);
  EXPECT_EQ(ApplyShading(4095, 0, 1048319), 4095u) << "a product above 1048319 gives 4095";
  // 1048319/256 truncates to 4094, the last product that is still divided rather than capped at
  // 4095.
  EXPECT_EQ(ApplyShading(1, 0, 1048319), 4094u) << "exactly 1048319 still divides";
  EXPECT_EQ(ApplyShading(4095, 0, 0xFFFFFFFF), 4095u) << "no overflow of the product";

  CSumBuf line(3);
  line[0] = 2147;
  line[1] = 10;
  line[2] = 777;
  CSumBuf black(2);
  black[0] = 100;
  black[1] = 20;
  CSumBuf coefficients(3);
  coefficients[0] = 512;
  coefficients[1] = 512;
  coefficients[2] = 512;
  // The return value counts the corrected values, which here is the black buffer's length of 2. A
  // value below its black, like 10 under 20, becomes 0.
  EXPECT_EQ(ApplyShadingCorrection(line, black, coefficients), 2u);
  EXPECT_EQ(line.Values(), (std::vector<std::uint32_t>{4094, 0, 777})) << "values without black are left";
}

// Builds a CSumBuf holding the given values in order.
CSumBuf Buffer(std::vector<std::uint32_t> values) {
  CSumBuf buffer(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    buffer[i] = values[i];
  }
  return buffer;
}

TEST(CheckRangeTest, Table) {
  const CSumBuf values = Buffer({5, 8190, 3, 100});
  // The arguments are Max, Length, Start, values and Min, in the order the log line at 990 reports
  // them. A result of 1 means pass and 0 means fail.
  EXPECT_EQ(CheckRange(8190, -1, 0, Buffer({5, 8190, 100}), 1), 1) << "a value equal to Max passes";
  EXPECT_EQ(CheckRange(8189, -1, 0, values, 1), 0) << "above Max";
  EXPECT_EQ(CheckRange(8190, -1, 0, values, 4), 0) << "below Min";
  EXPECT_EQ(CheckRange(8190, -1, 3, values, 4), 1) << "the skipped pixels are not checked";
  EXPECT_EQ(CheckRange(8190, 1, 0, values, 4), 1) << "nor those past the length";
  EXPECT_EQ(CheckRange(10, -1, 4, values, 20), 1) << "an empty range passes";
  EXPECT_EQ(CheckRange(10, -1, 100, values, 20), 1) << "so does a skip count past the end";
  EXPECT_EQ(CheckRange(10, -1, -5, values, 0), 0) << "a negative skip count checks from the start";
  // Max -1 read as unsigned becomes the largest value, so no value is above it.
  EXPECT_EQ(CheckRange(-1, -1, 0, values, 0), 1) << "limits compare as unsigned values";
}

TEST(CheckRangeTest, MaxErrorIsReportedBeforeMinError) {
  const linktest::LogCapture log;
  // Start 2 checks the values 0 and 9000. Only the Max error reaches the log, even though 0 is
  // also below Min.
  EXPECT_EQ(CheckRange(8190, -1, 2, Buffer({0, 0, 0, 9000}), 1), 0);
  EXPECT_EQ(log.Records(), (std::vector<std::string>{"Check Range Min = 1, Max = 8190, Start = 2, Length = -1\n",
                                                     "Check Range - Max Error = 9000\n"}));
}

}  // namespace
