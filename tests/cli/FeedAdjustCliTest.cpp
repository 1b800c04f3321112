// lumoctl's feed adjustments on a virtual scanner kept in a state file:
// the results on stdout, the progress on stderr, the operator's texts and
// exit 1 on failure, and the light correction files against the flash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "LumoctlRunner.h"
#include "support/TempDir.h"

namespace {

using clitest::Contains;
using clitest::ReadFile;

using clitest::RunLumoctl;
using clitest::RunResult;

class FeedAdjustCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp fails the test at once when the lumoctl binary is absent, printing the path it looked
    // for.
    ASSERT_TRUE(std::filesystem::exists(clitest::LumoctlPath())) << clitest::LumoctlPath();
    // lumoctl writes the light correction files to its temporary directory.
    std::filesystem::create_directories(Temp());
    // Every lumoctl that Run starts inherits this variable, so the light correction files land in
    // Temp(), which must exist first; the 1 replaces any value already set, and TearDown removes
    // it again.
    setenv("TMPDIR", Temp().c_str(), 1);
  }
  void TearDown() override { unsetenv("TMPDIR"); }

  std::filesystem::path Temp() const { return folder_ / "tmp"; }

  // Every call puts the profile and the virtual scanner's state file, both in this test's folder,
  // before the command words, so each run in one test sees the state the earlier runs left; for
  // example Run({"adjust", "dfd"}) runs `--profile <folder>/profile
  // --virtual=<folder>/scanner.state adjust dfd`.
  RunResult Run(std::vector<std::string> arguments) {
    std::vector<std::string> all{"--profile", (folder_ / "profile").string(),
                                 "--virtual=" + (folder_ / "scanner.state").string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunLumoctl(all);
  }
  // Prepends "sim" and requires exit 0; a failed ASSERT here leaves only this helper, so the
  // calling test goes on and shows its own failures too.
  void Sim(std::vector<std::string> words) {
    words.insert(words.begin(), "sim");
    const RunResult result = Run(words);
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }

  // The resist pair printed by `adjust registration`.
  static std::pair<int, int> Resist(const std::string& out) {
    // The pattern takes signed numbers, so "resist: first -3, second 12" gives {-3, 12}; with no
    // match it records a non-fatal failure and returns {0, 0}.
    std::smatch match;
    const std::regex pair("resist: first (-?\\d+), second (-?\\d+)");
    if (!std::regex_search(out, match, pair)) {
      ADD_FAILURE() << out;
      return {};
    }
    return {std::stoi(match[1]), std::stoi(match[2])};
  }

  testsupport::TempDir folder_;
};

// Two chart sheets are fed, one for each run: the first run prints plain text, the second prints
// JSON, and both resist values must agree within 2.
TEST_F(FeedAdjustCli, RegistrationStoresAResistPairThatASecondRunConfirms) {
  Sim({"paper-in", "2", "--media", "chart"});
  const RunResult first = Run({"adjust", "registration"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_TRUE(Contains(first.out, "adjust registration: ok"));
  EXPECT_TRUE(Contains(first.err, "Regist Adjustment"));
  EXPECT_TRUE(Contains(first.err, "Saving Regist Data..."));
  const auto [firstValue, secondValue] = Resist(first.out);

  const RunResult again = Run({"adjust", "registration", "--json"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  std::smatch match;
  // The JSON is matched without spaces, so `"resist":{"first":N,"second":N}` must come out compact
  // and in this key order.
  ASSERT_TRUE(
      std::regex_search(again.out, match, std::regex("\"resist\":\\{\"first\":(-?\\d+),\"second\":(-?\\d+)\\}")))
      << again.out;
  EXPECT_NEAR(std::stoi(match[1]), firstValue, 2) << "within one line at 300 dpi";
  EXPECT_NEAR(std::stoi(match[2]), secondValue, 2);
  EXPECT_TRUE(Contains(again.out, "\"result\":\"ok\""));
}

TEST_F(FeedAdjustCli, DocumentSensorPrintsItsReadingsAndTheValueStored) {
  const RunResult result = Run({"adjust", "document-sensor"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::smatch match;
  // The group takes exactly ten space-led numbers after the label, which the loop below sums.
  ASSERT_TRUE(std::regex_search(result.out, match, std::regex("document sensor readings:((?: \\d+){10})")))
      << result.out;
  std::istringstream readings(match[1].str());
  unsigned sum = 0;
  // Extraction stops when the stream runs out, so only the ten captured numbers are added.
  for (unsigned reading = 0; readings >> reading;) {
    sum += reading;
  }
  // The stored value is sum × 11 / 100 rounded up: readings summing to 901 give (9911 + 99) / 100
  // = 100, and a sum of 1000 gives exactly 110.
  EXPECT_TRUE(Contains(result.out, "document sensor value: " + std::to_string((sum * 11 + 99) / 100)));
  EXPECT_TRUE(Contains(result.err, "Document Sensor Adjustment."));
}

TEST_F(FeedAdjustCli, DoubleFeedAdjustmentEndsWithinTheRangeOfTheLightTarget) {
  Sim({"paper-in", "3"});
  const RunResult result = Run({"adjust", "dfd", "--json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(result.out, match, std::regex("\"measured\":(\\d+)"))) << result.out;
  // Only the distance from 107 is checked, so 105 to 109 pass.
  EXPECT_LE(std::abs(std::stoi(match[1]) - 107), 2) << "\"DFD Default Receive Light\" 107, range 2";
  EXPECT_TRUE(Contains(result.out, "\"dfd-data\":[0,16050,100,"));
}

TEST_F(FeedAdjustCli, FailuresPrintTheOperatorsTextAndExitOne) {
  struct Case {
    std::vector<std::vector<std::string>> arrange;
    std::vector<std::string> command;
    std::string text;
  };
  // The cases run in order against one state file, so each arrange undoes the last: the first
  // needs the empty feeder a fresh scanner starts with, the second feeds paper and opens the
  // cover, and the third takes the paper out and closes the cover.
  const Case cases[] = {
      {{}, {"adjust", "dfd"}, "Not Paper"},
      {{{"paper-in"}, {"cover-open"}}, {"adjust", "dfd"}, " Cover Open."},
      {{{"paper-out"}, {"cover-close"}}, {"adjust", "registration", "--json"}, "No page was found in the feeder."},
  };
  for (const Case& c : cases) {
    for (const auto& words : c.arrange) {
      Sim(words);
    }
    const RunResult result = Run(c.command);
    EXPECT_EQ(result.exitCode, 1) << c.text;
    EXPECT_TRUE(Contains(result.err, c.text)) << result.err;
    // A failed adjustment must print no ": ok" result line.
    EXPECT_FALSE(Contains(result.out, ": ok")) << result.out;
  }
}

TEST_F(FeedAdjustCli, WhiteSheetWritesBothFilesAndTheFlashHoldsTheCorrectionData) {
  Sim({"paper-in", "--media", "white"});
  const RunResult result = Run({"adjust", "white-sheet"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "light correction: 12 blocks"));
  const std::string smoothed = ReadFile(Temp() / "Dokotai.dat");
  const std::string raw = ReadFile(Temp() / "DokotaiRaw.dat");
  // Asserted first so that the 12-byte prefix taken below exists in the smoothed file.
  ASSERT_GT(smoothed.size(), 12u);
  EXPECT_EQ(smoothed.substr(0, 12), raw.substr(0, 12)) << "same time stamp and block count";

  const std::filesystem::path readBack = folder_ / "flash.bin";
  // Reads back from the adjust data area exactly as many bytes as Dokotai.dat holds, so the byte
  // comparison covers the whole file.
  const RunResult flash =
      Run({"flash", "read", "0x10080000", std::to_string(smoothed.size()), "--out", readBack.string()});
  ASSERT_EQ(flash.exitCode, 0) << flash.err;
  EXPECT_TRUE(ReadFile(readBack) == smoothed) << "the adjust data area holds Dokotai.dat byte for byte";
}

TEST_F(FeedAdjustCli, AllAdjustmentNumbersItsThreeSteps) {
  // One chart sheet for the registration step and one white sheet for the light step; the document
  // sensor step needs no sheet.
  Sim({"paper-in", "1", "--media", "chart"});
  Sim({"paper-in", "1", "--media", "white"});
  const RunResult result = Run({"adjust", "all"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(result.err, "No.1: Regist Adjustment"));
  EXPECT_TRUE(Contains(result.err, "No.2: Wait!\nA minute to complete for Light Adjustment."));
  EXPECT_TRUE(Contains(result.err, "No.3: Document Sensor Adjustment."));
  EXPECT_TRUE(Contains(result.err, "Completed"));
  EXPECT_TRUE(Contains(result.out, "resist: first"));
  EXPECT_TRUE(Contains(result.out, "light correction: 12 blocks"));
  EXPECT_TRUE(Contains(result.out, "document sensor value: "));
}

}  // namespace
