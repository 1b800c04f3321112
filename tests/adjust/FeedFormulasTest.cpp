// The arithmetic of the feed adjustments: edge searches, registration and
// double-feed formulas, the document sensor value and the smoothing's width
// and sigma, each at the values a service engineer meets.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "adjust/FeedFormulas.h"
#include "adjust/GaussianSmooth.h"

namespace {

// A profile of `length` rows at `high` with a fall to `high - step` from row
// `edge` on (reached over four rows when `gradual`).
std::vector<std::uint8_t> Falling(std::size_t length, std::size_t edge, int high, int step) {
  std::vector<std::uint8_t> profile(length, static_cast<std::uint8_t>(high));
  for (std::size_t i = edge; i < length; ++i) {
    profile[i] = static_cast<std::uint8_t>(high - step);
  }
  return profile;
}

TEST(EdgeSearch, AFallOfMoreThanTheThresholdOverFourRowsIsAnEdge) {
  struct Case {
    int fall;
    int expectedTop;
  };
  // Falling from row 10: profile[i - 2] - profile[i + 2] first differs at
  // i = 8, where the search reports i + 2 = 10.
  for (const Case& c : {Case{20, 0}, Case{21, 10}, Case{200, 10}}) {
    EXPECT_EQ(SearchTopEdge(Falling(40, 10, 220, c.fall), kEdgeThreshold), c.expectedTop) << c.fall;
  }
}

TEST(EdgeSearch, TheBottomSearchCountsFromTheLastRow) {
  // Paper (215) down to row 29, then 10 rows of nothing (0): from the
  // bottom, the first i with profile[i - 2] paper and profile[i + 2] blank
  // is i = 31, giving 40 - 31 - 3 = 6.
  std::vector<std::uint8_t> profile(40, 215);
  for (std::size_t i = 30; i < 40; ++i) {
    profile[i] = 0;
  }
  EXPECT_EQ(SearchBottomEdge(profile, kEdgeThreshold), 6);
  EXPECT_EQ(SearchBottomEdge(std::vector<std::uint8_t>(40, 215), kEdgeThreshold), 0) << "no edge";
}

TEST(EdgeSearch, ShortProfilesHaveNoEdge) {
  for (std::size_t length : {0u, 1u, 4u}) {
    const std::vector<std::uint8_t> profile(length, 0);
    EXPECT_EQ(SearchTopEdge(profile, 0), 0) << length;
    EXPECT_EQ(SearchBottomEdge(profile, 0), 0) << length;
  }
  // Five values: only i = 2 is tested.
  EXPECT_EQ(SearchTopEdge(std::vector<std::uint8_t>{100, 100, 100, 100, 0}, 20), 4);
  EXPECT_EQ(SearchBottomEdge(std::vector<std::uint8_t>{100, 100, 100, 100, 0}, 20), 0);
}

TEST(EdgeSearch, TheAveragesHalveTheSumOfBothSides) {
  const auto left = Falling(60, 10, 220, 100);   // 10
  const auto right = Falling(60, 13, 220, 100);  // 13
  EXPECT_EQ(AverageTopEdge(left, right, kEdgeThreshold), 11);
  EXPECT_EQ(AverageTopEdge(left, std::vector<std::uint8_t>(60, 0), kEdgeThreshold), 5) << "a missing edge counts 0";
}

TEST(Registration, PresetAndResult) {
  EXPECT_EQ(RegistrationPreset(300, 200), 100);
  EXPECT_EQ(RegistrationPreset(600, 200), 200);
  EXPECT_EQ(RegistrationPreset(300, 0), 0);

  struct Case {
    std::int32_t preset, top, bottom, resolution;
    ResistPair expected;
  };
  for (const Case& c : {
           Case{100, 40, 30, 300, {40, -20}}, Case{100, 0, 0, 300, {100, -100}},  // no edges found
           Case{200, 43, 41, 600, {159, -157}}, Case{100, 45, 0, 0, {100, -55}},  // a resolution of 0 counts as 600
       }) {
    const ResistPair pair = RegistrationResult(c.preset, c.top, c.bottom, c.resolution);
    EXPECT_EQ(pair.first, c.expected.first) << c.top << " " << c.bottom;
    EXPECT_EQ(pair.second, c.expected.second) << c.top << " " << c.bottom;
  }
}

TEST(DoubleFeed, RevisionTargetAndNextTarget) {
  EXPECT_EQ(DfdRevision(96, 91), 2);
  EXPECT_EQ(DfdRevision(96, 101), -2);
  EXPECT_EQ(DfdRevision(96, 96), 0);

  EXPECT_EQ(DfdNewTarget(96, 120, 107), 107u);
  EXPECT_EQ(DfdNewTarget(96, 107, 107), 96u);
  EXPECT_EQ(DfdNewTarget(96, 120, 0), 96u) << "no division by zero";
  EXPECT_EQ(DfdNewTarget(96, -1, 107), 0xFFFFFFFFu * 96u / 107u) << "unsigned arithmetic";

  struct Case {
    std::uint8_t target;
    std::int32_t error;
    bool first;
    std::uint8_t expected;
  };
  for (const Case& c : {Case{97, 5, true, 107}, Case{97, 5, false, 102}, Case{97, -10, true, 77}, Case{250, 5, true, 4},
                        Case{3, -5, false, 254}}) {
    EXPECT_EQ(DfdNextTarget(c.target, c.error, c.first), c.expected) << int{c.target} << " " << c.error;
  }
}

TEST(DocumentSensor, TheAverageRaisedByATenthAndRoundedUp) {
  struct Case {
    std::uint32_t sum, expected;
  };
  for (const Case& c : {Case{500, 55}, Case{0, 0}, Case{1, 1}, Case{100, 11}, Case{2550, 281}, Case{909, 100}}) {
    EXPECT_EQ(DocumentSensorValue(c.sum), c.expected) << c.sum;
  }
}

TEST(SmoothingWidth, NarrowNearBothEndsOfTheLine) {
  struct Case {
    std::size_t i;
    int width;
  };
  // 100 values: the position in percent is the index.
  for (const Case& c : {Case{0, 11}, Case{10, 11}, Case{11, 10}, Case{19, 10}, Case{20, 11}, Case{50, 11}, Case{80, 11},
                        Case{81, 10}, Case{89, 10}, Case{90, 11}, Case{99, 11}}) {
    EXPECT_EQ(SmoothingWidth(c.i, 100, 11), c.width) << c.i;
  }
  EXPECT_EQ(SmoothingWidth(50, 100, 5), 5) << "a base below 10 is used everywhere";
  EXPECT_EQ(SmoothingWidth(15, 100, 5), 5);
}

TEST(SmoothingWidth, SigmaPerResolutionAndTheWidthsThatHaveKernels) {
  EXPECT_EQ(SmoothingSigma(300, 11), 11);
  EXPECT_EQ(SmoothingSigma(300, 10), 10);
  EXPECT_EQ(SmoothingSigma(600, 11), 22);
  EXPECT_EQ(SmoothingSigma(600, 10), 20);

  struct Case {
    int resolution, width;
    bool usable;
  };
  for (const Case& c : {Case{600, 99, true}, Case{600, 100, false}, Case{300, 199, true}, Case{300, 200, false},
                        Case{300, 1, true}, Case{300, 0, false}, Case{600, -3, false}}) {
    EXPECT_EQ(IsSmoothingWidthUsable(c.resolution, c.width), c.usable) << c.resolution << " " << c.width;
  }
}

}  // namespace
