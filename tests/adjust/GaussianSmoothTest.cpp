// The smoothing of the light correction data: the cached, zero-skipping
// smoother gives exactly the values of the term-by-term form, and the
// mirror edges reflect as the correction data always did.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "adjust/GaussianSmooth.h"

namespace {

std::vector<std::uint32_t> RandomLine(std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::uint32_t> value(3000, 6000);
  std::vector<std::uint32_t> line(n);
  for (std::uint32_t& v : line) {
    v = value(random);
  }
  return line;
}

TEST(MirrorIndex, ReflectsBelowZeroAndRepeatsTheLastValueAboveTheEnd) {
  struct Case {
    std::int64_t index;
    std::size_t expected;
  };
  // n = 5: |i + j| mod 10, then 10 - m - 1 from 5 on.
  for (const Case& c : {Case{0, 0}, Case{4, 4}, Case{5, 4}, Case{6, 3}, Case{9, 0}, Case{10, 0}, Case{-1, 1},
                        Case{-4, 4}, Case{-5, 4}, Case{-9, 0}, Case{23, 3}}) {
    EXPECT_EQ(MirrorIndex(c.index, 5), c.expected) << c.index;
  }
}

TEST(GaussianSmooth, TheSmootherMatchesTheDirectFormValueForValue) {
  struct Case {
    std::size_t n;
    int resolution;
    bool mirror;
    int width;
  };
  for (const Case& c : {Case{1, 300, true, 11}, Case{7, 300, true, 11}, Case{40, 600, true, 11},
                        Case{300, 300, true, 11}, Case{300, 300, false, 11}, Case{1276, 600, true, 11},
                        Case{1276, 600, false, 30}, Case{500, 300, true, 3}, Case{900, 600, true, 99}}) {
    const std::vector<std::uint32_t> line = RandomLine(c.n, static_cast<std::uint32_t>(c.n));
    GaussianSmoother smoother;
    const auto fast = smoother.Smooth(line, c.resolution, c.mirror, c.width);
    const auto direct = GaussianSmoothDirect(line, c.resolution, c.mirror, c.width);
    ASSERT_EQ(fast.size(), c.n);
    EXPECT_EQ(fast, direct) << c.n << " values at " << c.resolution << " dpi, width " << c.width;
  }
}

TEST(GaussianSmooth, KernelsFollowTheLineLength) {
  // One smoother over lines of different lengths: each kernel's sum is over
  // the current line's 2n + 1 weights, so a reused kernel would differ.
  GaussianSmoother smoother;
  for (const std::size_t n : {50u, 12u, 50u, 400u}) {
    const std::vector<std::uint32_t> line = RandomLine(n, 7);
    EXPECT_EQ(smoother.Smooth(line, 300, true, 11), GaussianSmoothDirect(line, 300, true, 11)) << n;
  }
}

TEST(GaussianSmooth, SmoothsAStepAndKeepsAFlatLineNearlyFlat) {
  std::vector<std::uint32_t> step(400, 4000);
  for (std::size_t i = 200; i < 400; ++i) {
    step[i] = 5000;
  }
  const auto smoothed = GaussianSmooth(step, 300, true, 11);
  EXPECT_GT(smoothed[200], 4100u);
  EXPECT_LT(smoothed[200], 4900u);
  EXPECT_LT(smoothed[160], 4010u);
  EXPECT_GE(smoothed[399], 4999u);
  for (const std::uint32_t v : GaussianSmooth(std::vector<std::uint32_t>(300, 4096), 600, true, 11)) {
    EXPECT_GE(v, 4095u);
    EXPECT_LE(v, 4096u);
  }
}

TEST(GaussianSmooth, RefusesAWidthWithoutKernel) {
  const std::vector<std::uint32_t> line(100, 1);
  EXPECT_THROW(GaussianSmooth(line, 600, true, 100), std::invalid_argument);
  EXPECT_THROW(GaussianSmooth(line, 300, true, 0), std::invalid_argument);
  EXPECT_THROW(GaussianSmoothDirect(line, 600, true, 100), std::invalid_argument);
  EXPECT_TRUE(GaussianSmooth({}, 300, true, 11).empty());
}

}  // namespace
