// The frame's bookkeeping and the pure rules of the checks: result entries,
// the key filter, the ultrasonic level judge, the CMOS pixel rule and the
// settings file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/CResultSet.h"
#include "check/CheckResults.h"
#include "check/CheckSettings.h"
#include "check/CmosCheck.h"
#include "check/KeyFilter.h"
#include "check/UssLevelJudge.h"
#include "support/TempDir.h"

namespace {

using Lines = std::vector<std::string>;

void Fill(CResultSet& results, const Lines& lines) {
  for (const auto& line : lines) {
    results.Append(line);
  }
}

TEST(CheckResults, RecordingResettingAndTheVerdict) {
  const Lines start = {"Sensor Check.Sensor Off check.result=OK", "Sensor Check.Sensor ON check.result=OK",
                       "USS Check.result=OK"};
  struct Case {
    const char* what;
    void (*change)(CResultSet&);
    Lines expected;
  };
  const Case cases[] = {
      {"RecordOK replaces the page's item entries",
       [](CResultSet& r) { check::RecordResult(r, "Sensor Check", "OK"); },
       {"USS Check.result=OK", "Sensor Check.result=OK"}},
      {"RecordItem replaces only that item",
       [](CResultSet& r) { check::RecordItem(r, "Sensor Check", "Sensor ON check", "NG"); },
       {"Sensor Check.Sensor Off check.result=OK", "USS Check.result=OK", "Sensor Check.Sensor ON check.result=NG"}},
      {"ResetResult removes the page's entries",
       [](CResultSet& r) { check::ResetResult(r, "Sensor Check"); },
       {"USS Check.result=OK"}},
      {"ResetResult of the final page (no name) removes nothing",
       [](CResultSet& r) { check::ResetResult(r, ""); },
       {"Sensor Check.Sensor Off check.result=OK", "Sensor Check.Sensor ON check.result=OK", "USS Check.result=OK"}},
  };
  for (const Case& c : cases) {
    CResultSet results;
    Fill(results, start);
    c.change(results);
    EXPECT_EQ(results.GetLines(), c.expected) << c.what;
  }
}

TEST(CheckResults, OneNgItemMakesTheVerdictNg) {
  struct Case {
    Lines lines;
    bool allOk;
  };
  const Case cases[] = {
      {{}, true},
      {{"Sensor Check.result=OK", "Motor Check.result=OK"}, true},
      {{"Sensor Check.result=OK", "CMOS Check.Front Red LED Response test - Back Red data.result=NG"}, false},
      {{"Motor Check.result=NG"}, false},
  };
  for (const Case& c : cases) {
    CResultSet results;
    Fill(results, c.lines);
    EXPECT_EQ(check::AreAllResultsOK(results), c.allOk) << ::testing::PrintToString(c.lines);
  }
  CResultSet results;
  Fill(results, {"Sensor Check.Sensor Off check.result=OK", "Sensor Check.result=NG"});
  EXPECT_EQ(check::ResultOf(results, "Sensor Check"), "NG");
  EXPECT_EQ(check::ResultOf(results, "USS Check"), std::nullopt);
}

// Readings of one bit at the given times; the index of the first reading
// that confirms it (-1: none).
int FirstConfirmed(const std::vector<std::pair<std::uint64_t, bool>>& readings, std::uint32_t time = 1000,
                   std::uint32_t count = 5) {
  check::KeyFilter filter(time, count);
  for (std::size_t i = 0; i < readings.size(); ++i) {
    if ((filter.Update(readings[i].second ? 0x80000000u : 0u, readings[i].first) & 0x80000000u) != 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

TEST(KeyFilter, ConfirmsAfterTheTimeAndTheCountInARow) {
  using R = std::vector<std::pair<std::uint64_t, bool>>;
  // The seventh reading in a row, more than 1000 ms after the first.
  EXPECT_EQ(
      FirstConfirmed(
          R{{100, true}, {300, true}, {500, true}, {700, true}, {900, true}, {1000, true}, {1101, true}, {1200, true}}),
      6);
  // Held long enough but read too few times: the seventh reading decides.
  EXPECT_EQ(FirstConfirmed(
                R{{100, true}, {5000, true}, {6000, true}, {7000, true}, {8000, true}, {9000, true}, {9001, true}}),
            6);
  // Seven readings within the monitoring time are not enough.
  EXPECT_EQ(
      FirstConfirmed(R{{100, true}, {200, true}, {300, true}, {400, true}, {500, true}, {600, true}, {1100, true}}),
      -1);
  // A release starts the count over.
  EXPECT_EQ(FirstConfirmed(R{{100, true},
                             {300, true},
                             {500, true},
                             {700, true},
                             {900, true},
                             {1000, false},
                             {1100, true},
                             {1300, true},
                             {1500, true},
                             {1700, true},
                             {1900, true},
                             {2100, true},
                             {2200, true}}),
            12);
}

TEST(KeyFilter, BitsAreFilteredEachOnTheirOwn) {
  check::KeyFilter filter(1000, 5);
  std::uint32_t confirmed = 0;
  for (std::uint64_t t = 1; t <= 20; ++t) {
    // Bit 0 steady, bit 1 bouncing every other reading.
    confirmed = filter.Update(0x1u | ((t % 2) != 0 ? 0x2u : 0u), t * 100);
  }
  EXPECT_EQ(confirmed, 0x1u);
}

struct JudgeStep {
  std::uint64_t time;
  std::uint8_t level;
  std::uint8_t noise;
};

// The judge's answer at each step until it stops going on; the index and answer.
std::pair<int, int> Judge(const std::vector<JudgeStep>& steps, check::UssLevelJudge::Limits limits = {}) {
  check::UssLevelJudge judge(limits);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const int answer = judge.Update(steps[i].level, steps[i].noise, steps[i].time);
    if (answer != check::UssLevelJudge::kGoOn) {
      return {static_cast<int>(i), answer};
    }
  }
  return {-1, check::UssLevelJudge::kGoOn};
}

std::vector<JudgeStep> Steady(int readings, std::uint64_t every, std::uint8_t level, std::uint8_t noise) {
  std::vector<JudgeStep> steps;
  for (int i = 0; i < readings; ++i) {
    steps.push_back({1000 + static_cast<std::uint64_t>(i) * every, level, noise});
  }
  return steps;
}

TEST(UssLevelJudge, PassesAfterALongEnoughRunAndFailsWithoutOne) {
  using J = check::UssLevelJudge;
  // The twelfth reading of the run, more than 2000 ms after its first.
  EXPECT_EQ(Judge(Steady(40, 250, 130, 10)), (std::pair{11, J::kPass}));
  // Fast readings: the first reading more than 2000 ms after the run began.
  EXPECT_EQ(Judge(Steady(400, 10, 130, 10)), (std::pair{201, J::kPass}));
  // Level bounds: 117 is out, 118 and 255 are in.
  EXPECT_EQ(Judge(Steady(20, 250, 118, 0)).second, J::kPass);
  EXPECT_EQ(Judge(Steady(20, 250, 255, 40)).second, J::kPass);
  EXPECT_EQ(Judge(Steady(20, 250, 117, 0)).second, J::kGoOn);
  // Never in range: fails at the first reading after 5000 ms and 50 readings.
  EXPECT_EQ(Judge(Steady(100, 100, 60, 10)), (std::pair{51, J::kFail}));
  EXPECT_EQ(Judge(Steady(600, 10, 60, 10)), (std::pair{501, J::kFail}));
  // A noise of 41 breaks the run; once both fail limits are behind, at once.
  auto steps = Steady(60, 100, 130, 10);
  for (auto& step : steps) {
    step.noise = 41;
  }
  EXPECT_EQ(Judge(steps), (std::pair{51, J::kFail}));
}

TEST(UssLevelJudge, BoundsAreClampedToAByte) {
  check::UssLevelJudge::Limits limits;
  limits.levelMin = -20;
  limits.levelMax = 1000;
  limits.noiseMax = 300;
  EXPECT_EQ(Judge(Steady(20, 250, 0, 255), limits).second, check::UssLevelJudge::kPass);
}

TEST(CmosCheckRule, CountsOutOfBoundsPixelsPerChannelAgainstTheRate) {
  using C = check::CmosCheck;
  // 2552 pixels at 5 %: 127 allowed, 128 fail.
  EXPECT_FALSE(C::ChannelFails(127, 2552, 5));
  EXPECT_TRUE(C::ChannelFails(128, 2552, 5));
  EXPECT_FALSE(C::ChannelFails(0, 2552, 0));
  EXPECT_TRUE(C::ChannelFails(1, 2552, 0));

  // Bounds are inclusive; six segments of four pixels.
  C::ChannelBounds bounds;
  bounds.fill({0, 960});
  bounds[C::LitChannel(1, 2)] = {1600, 3400};
  std::vector<std::uint32_t> values(24, 500);
  values[0] = 960;  // Front Red: exactly the black maximum
  values[1] = 961;  // Front Red: just above
  for (int p = 0; p < 4; ++p) {
    values[20 + p] = 1600 + p;  // Back Blue lit: at and above the white minimum
  }
  values[23] = 3401;
  const C::ChannelCounts counts = C::CountOutOfBounds(values, bounds);
  EXPECT_EQ(counts, (C::ChannelCounts{1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(C::ItemName(C::LitChannel(0, 1), 1), "Front Green LED Response test - Back Red data");
}

class CheckSettingsFile : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& text) {
    const auto path = folder_.Path() / "lumotool.INI";
    std::ofstream(path) << text;
    return path;
  }
  testsupport::TempDir folder_;
};

TEST_F(CheckSettingsFile, MissingFileOrKeyGivesTheDefault) {
  const check::CheckSettings none;
  const check::CheckSettings missing(folder_.Path() / "absent.INI");
  const check::CheckSettings partial(Write("[USS Check]\nLevel.Min=100\n[Firmware Version Check]\nMAIN=1.05\n"));
  for (const check::CheckSettings* settings : {&none, &missing, &partial}) {
    EXPECT_EQ(settings->GetInt("Sensor Check", "MonitoringTime", 1000), 1000);
    EXPECT_EQ(settings->GetInt("CMOS Check", "NGPixelsRateMax", 5), 5);
    EXPECT_EQ(settings->GetString("Firmware Version Check", "PANEL", "????"), "????");
  }
  EXPECT_EQ(partial.GetInt("USS Check", "Level.Min", 118), 100);
  EXPECT_EQ(partial.GetString("Firmware Version Check", "MAIN", "????"), "1.05");
}

TEST_F(CheckSettingsFile, TheOptionThenTheVariableThenTheFileBesideTheProgram) {
  EXPECT_EQ(check::SettingsFileBeside("/opt/lumo/lumotool"), "/opt/lumo/lumotool.INI");
  ::unsetenv(check::kCheckSettingsVariable);
  EXPECT_EQ(check::ChooseSettingsFile("", "/opt/lumo/lumotool.INI"), "/opt/lumo/lumotool.INI");
  ::setenv(check::kCheckSettingsVariable, "/etc/line.INI", 1);
  EXPECT_EQ(check::ChooseSettingsFile("", "/opt/lumo/lumotool.INI"), "/etc/line.INI");
  EXPECT_EQ(check::ChooseSettingsFile("mine.INI", "/opt/lumo/lumotool.INI"), "mine.INI");
  ::unsetenv(check::kCheckSettingsVariable);
}

}  // namespace
