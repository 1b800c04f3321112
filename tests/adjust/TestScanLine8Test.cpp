// The pixel arithmetic of the 8-bit test scan: read-out order, correction
// and the reference files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numeric>
#include <vector>

#include "AdjustBench.h"
#include "adjust/TestScanLine8.h"
#include "base/CSumBuf.h"
#include "support/TempDir.h"

namespace {

using adjusttest::ErrorTextOf;

struct OrderCase {
  const char* name;
  std::size_t width;
  int sides;
  std::vector<std::uint8_t> stream;  // pixel numbers in the order they leave the sensor
};

TEST(TestScanLine8, ReadoutOrderPutsEverySampleOnItsPixel) {
  const OrderCase cases[] = {
      // Segments [0 1] [2 3] [4 5]; groups (3, 1, 2), last pixel first.
      {"simplex W=6", 6, 1, {5, 1, 3, 4, 0, 2}},
      // W=7 (as at 240 dpi): segments [0 1 2] [3 4] [5 6]; the extra
      // sample goes to the first segment and arrives last.
      {"simplex W=7", 7, 1, {6, 2, 4, 5, 1, 3, 0}},
      {"simplex W=8", 8, 1, {7, 2, 5, 6, 1, 4, 0, 3}},
      // Front 0..2, back 3..5: (front 3, front 1, back 2, front 2, back 3, back 1).
      {"duplex W=3", 3, 2, {2, 0, 4, 1, 5, 3}},
      {"duplex W=6", 6, 2, {5, 1, 9, 3, 11, 7, 4, 0, 8, 2, 10, 6}},
      // W=4: front [0 1] [2] [3], back [4 5] [6] [7].
      {"duplex W=4", 4, 2, {3, 1, 6, 2, 7, 5, 0, 4}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.stream.size(), c.width * static_cast<std::size_t>(c.sides));
    std::vector<std::uint8_t> pixels(c.stream.size(), 0xEE);
    ReadoutToPixelOrder(c.stream, pixels, c.width, c.sides);
    std::vector<std::uint8_t> expected(c.stream.size());
    std::iota(expected.begin(), expected.end(), std::uint8_t{0});
    EXPECT_EQ(pixels, expected);
  }
}

TEST(TestScanLine8, ReadoutOrderAt240DpiWidthKeepsEveryValue) {
  // 2246 pixels a side at 240 dpi: not a multiple of three.
  constexpr std::size_t kWidth = 2246;
  for (const int sides : {1, 2}) {
    std::vector<std::uint8_t> stream(kWidth * static_cast<std::size_t>(sides));
    for (std::size_t i = 0; i < stream.size(); ++i) {
      stream[i] = static_cast<std::uint8_t>(1 + i % 250);
    }
    std::vector<std::uint8_t> pixels(stream.size(), 0);
    ReadoutToPixelOrder(stream, pixels, kWidth, sides);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0), 0) << "every pixel got a sample, sides " << sides;
    EXPECT_EQ(std::accumulate(pixels.begin(), pixels.end(), 0u), std::accumulate(stream.begin(), stream.end(), 0u));
  }
  EXPECT_EQ(SegmentLengths(2246), (std::array<std::size_t, 3>{749, 749, 748}));
  EXPECT_EQ(SegmentLengths(2247), (std::array<std::size_t, 3>{749, 749, 749}));
}

struct CorrectionCase {
  std::uint8_t pixel;
  std::uint32_t white;
  std::uint32_t black;
  std::uint8_t expected;
};

TEST(TestScanLine8, CorrectionFollowsTheCoefficient) {
  const CorrectionCase cases[] = {
      {100, 3000, 0, 100},    // coefficient 1: the pixel keeps its value
      {0, 3000, 0, 0},        //
      {255, 3000, 0, 255},    //
      {100, 1500, 0, 200},    // coefficient 2: doubled
      {128, 1500, 0, 255},    // ... up to 255
      {110, 3160, 160, 100},  // black 160 is 10 in 8 bits
      {5, 3160, 160, 0},      // below the black level
      {187, 2992, 0, 187},    // 187 x 3000 / 2992 = 187.5, truncated
      {51, 800, 800, 255},    // white equal to black: positive term (51 - 50)
      {50, 1600, 1600, 0},    // ... term of 0
      {20, 1600, 1600, 0},    // ... negative term
      {200, 100, 200, 0},     // white below black: the difference wraps, almost 0
  };
  for (const CorrectionCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.pixel} << " white " << c.white << " black " << c.black);
    EXPECT_EQ(CorrectPixel(c.pixel, c.white, c.black), c.expected);
  }
  EXPECT_DOUBLE_EQ(TestScanCoefficient(3000, 0), 1.0);
  EXPECT_DOUBLE_EQ(TestScanCoefficient(1500, 0), 2.0);
  EXPECT_TRUE(std::isinf(TestScanCoefficient(7, 7)));
}

TEST(TestScanLine8, FarWhiteBecomesNearWhiteUpToTruncation) {
  CSumBuf far;
  CSumBuf near;
  const std::uint32_t farValues[] = {2500, 3, 4095, 1234, 0, 1000};
  const std::uint32_t nearValues[] = {3000, 4000, 17, 1234, 2900, 999};
  for (std::size_t i = 0; i < std::size(farValues); ++i) {
    far.SetSize(i + 1);
    near.SetSize(i + 1);
    far[i] = farValues[i];
    near[i] = nearValues[i];
  }
  CorrectFarWhiteValues(far, near);
  for (std::size_t i = 0; i < far.GetSize(); ++i) {
    EXPECT_LE(far[i], near[i]) << i;
    EXPECT_GE(far[i] + 1, near[i]) << i;
  }
  EXPECT_EQ(far[4], 2900u) << "a far value of 0 takes the near one";
}

TEST(TestScanLine8, ReferenceFilesAreReadBackOrRefused) {
  testsupport::TempDir dir;
  EXPECT_FALSE(LoadReferenceText(dir.Path() / "white.txt").has_value());

  CSumBuf saved(4);
  saved[0] = 3000;
  saved[1] = 0;
  saved[2] = 4095;
  saved[3] = 0x80000001u;  // written as a negative number
  ASSERT_TRUE(saved.SaveText(dir.Path() / "white.txt"));
  const std::optional<CSumBuf> read = LoadReferenceText(dir.Path() / "white.txt");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->Values(), saved.Values());

  std::ofstream(dir.Path() / "black.txt") << "12\nseven\n";
  const std::string text = ErrorTextOf([&] { LoadReferenceText(dir.Path() / "black.txt"); });
  EXPECT_NE(text.find("black.txt: line 2"), std::string::npos) << text;
}

}  // namespace
