// The frame around the checks (stop requests, Skip, recording), the
// unattended run that lumoctl uses, and the check history.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "base/CResultSet.h"
#include "check/Check.h"
#include "check/CheckHistory.h"
#include "check/CheckResults.h"
#include "check/WizardRun.h"
#include "support/TempDir.h"
#include "windows/ShellTestBench.h"

namespace {

using namespace std::chrono_literals;

// A check that runs until it is stopped, or returns `result` at once.
class ScriptedCheck : public check::Check {
 public:
  // Takes the frame's scanner, results and settings; `autoRecord` and `result` are the only two
  // inputs each test case varies.
  ScriptedCheck(CScanner& scanner, CResultSet& results, const check::CheckSettings& settings, bool autoRecord,
                std::optional<int> result)
      : Check(scanner, results, settings), autoRecord_(autoRecord), result_(result) {}
  // Joining here, before `autoRecord_` and `result_` are destroyed, keeps a check thread that is
  // still in DoCheck from reading members that are already gone.
  ~ScriptedCheck() override { WaitCheckThread(); }
  std::string GetCheckName() const override { return "Sensor Check"; }
  bool IsAutoRecord() const override { return autoRecord_; }
  std::atomic<bool> running{false};

 protected:
  // The item entry is written first, so each case shows whether the frame keeps item entries or
  // replaces them with the page's result. With a result set, DoCheck returns it at once. Without
  // one, it loops on PollPause until that returns false and then ends with -1.
  int DoCheck() override {
    RecordItem("Sensor Off check", "OK");
    if (result_) {
      return *result_;
    }
    // The test waits for this flag before calling Skip or WaitCheckThread, so the stop always
    // reaches a check that is already inside its loop.
    running = true;
    while (PollPause()) {
    }
    return -1;
  }

 private:
  bool autoRecord_;
  std::optional<int> result_;
};

// Keeps the last value passed to CheckEnded. 99 means that no end has been reported yet; the test
// polls this value from its own thread, which is why it is atomic.
class Ended : public check::SilentReporter {
 public:
  void CheckEnded(int result) override { ended = result; }
  std::atomic<int> ended{99};
};

// Traced through the table: autoRecord with result 0 replaces the item entry with "Sensor
// Check.result=OK". Without autoRecord, result 0 leaves only the item entry. Any nonzero result (3
// or -1) records only the NG result, whatever autoRecord is. Skip ends the check with -2 and also
// records NG.
TEST(CheckFrame, TheEndOfACheckIsRecordedByItsResultAndSkip) {
  CScannerLumo scanner;  // never opened: these checks don't talk to it
  const check::CheckSettings settings;
  struct Case {
    bool autoRecord;
    std::optional<int> result;  // none: runs until stopped
    bool skip;
    int ended;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {true, 0, false, 0, {"Sensor Check.result=OK"}},
      {false, 0, false, 0, {"Sensor Check.Sensor Off check.result=OK"}},
      {true, 3, false, 3, {"Sensor Check.result=NG"}},
      {false, -1, false, -1, {"Sensor Check.result=NG"}},
      {true, std::nullopt, true, -2, {"Sensor Check.result=NG"}},
      {true, std::nullopt, false, -1, {"Sensor Check.result=NG"}},  // closing the page stops it too
  };
  for (const Case& c : cases) {
    CResultSet results;
    Ended reporter;
    ScriptedCheck check(scanner, results, settings, c.autoRecord, c.result);
    check.SetReporter(&reporter);
    ASSERT_TRUE(check.StartCheckThread());
    EXPECT_TRUE(check.StartCheckThread());  // one thread at a time: a second start does nothing
    // Only the cases that run until stopped wait here; a check with a result may already have
    // ended.
    if (!c.result) {
      while (!check.running) {
        std::this_thread::sleep_for(1ms);
      }
    }
    if (c.skip) {
      EXPECT_TRUE(check.Skip());
    } else if (!c.result) {
      // A check that is still looping is stopped by this wait too. It returns -1 and the frame
      // records NG, as the last case expects.
      check.WaitCheckThread();
    } else {
      // The result has to reach the reporter before the join, so that `ended` holds the final
      // value when it is compared.
      while (reporter.ended == 99) {
        std::this_thread::sleep_for(1ms);
      }
      check.WaitCheckThread();
    }
    // On every path no check thread is left, so the next case's ScriptedCheck starts from scratch.
    EXPECT_FALSE(check.HasCheckThread());
    EXPECT_EQ(reporter.ended, c.ended);
    EXPECT_EQ(results.GetLines(), c.lines);
  }
}

// Runs once per model. The constructor connects the virtual bench and writes the expected firmware
// versions into the settings file that the run reads.
class UnattendedRun : public ::testing::TestWithParam<sim::Model> {
 protected:
  UnattendedRun() : bench_(3000ms, GetParam()) {
    EXPECT_EQ(bench_.Connect(), 1);
    const auto path = folder_.Path() / "lumotool.INI";
    std::ofstream(path) << "[Firmware Version Check]\nMAIN=1.05\nBOOT=1.00\nIMAGE PROC=2.10\nFPGA=0.30\n"
                           "PANEL=1.02\nDFD SUB=0.21\n";
    settings_ = check::CheckSettings(path);
  }
  shelltest::VirtualBench bench_;
  testsupport::TempDir folder_;
  check::CheckSettings settings_;
};

// The whole line run without the sensor page: every page OK. The times of
// the pages are printed: the CMOS page's 36 captures should dominate.
TEST_P(UnattendedRun, EndsOkWithEveryPageOk) {
  // Only Mx5270A has the ultrasonic page. The expected entries, the page count (5 against 4) and
  // the "DFD SUB" line all follow from this flag.
  const bool ultrasonic = GetParam() == sim::Model::Mx5270A;
  bench_.Device().LoadPaper(1);
  check::RunOptions options;
  options.skip = {"Sensor Check"};
  options.answers = true;
  const auto started = std::chrono::steady_clock::now();
  const check::RunOutcome outcome = check::RunWizard(bench_.Scanner(), settings_, options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  for (const auto& page : outcome.pages) {
    std::printf("  %-24s %6.3f s %s\n", page.checkName.c_str(), page.seconds, page.result.c_str());
  }
  std::printf("  whole run                %6.3f s\n", seconds);

  EXPECT_TRUE(outcome.ok) << outcome.summary.text;
  std::vector<std::string> expected;
  if (ultrasonic) {
    expected.push_back("USS Check.result=OK");
  }
  expected.insert(expected.end(),
                  {"Motor Check.result=OK", "CMOS Check.result=OK", "Firmware Version Check.result=OK"});
  EXPECT_EQ(outcome.entries, expected);
  // The first page is the skipped sensor page. It is counted in `pages` but leaves no entry
  // behind.
  ASSERT_EQ(outcome.pages.size(), ultrasonic ? 5u : 4u);
  EXPECT_TRUE(outcome.pages[0].skipped);
  const std::string& report = outcome.pages.back().lastStatus;
  EXPECT_EQ(report.find("DFD SUB") != std::string::npos, ultrasonic) << report;
  EXPECT_TRUE(outcome.summary.text.ends_with(" OK!"));
}

INSTANTIATE_TEST_SUITE_P(Models, UnattendedRun, ::testing::Values(sim::Model::Mx5270A, sim::Model::Mx5290A));

// The path goes through a "sub" folder that does not exist yet, and AppendHistory must still
// succeed. The torn line between the two records is counted as one damaged line, both whole
// records still read back equal, and an absent file yields no records.
TEST(CheckHistory, RecordsSurviveATornLineAndReadBackWhole) {
  testsupport::TempDir folder;
  const auto path = folder.Path() / "sub" / check::kHistoryFileName;
  check::HistoryRecord first{"2026-12-13T05:00:00Z",
                             "A7K40219",
                             "QT5-2093",
                             "1.05",
                             16646144u,
                             {"Motor Check.result=OK", "Quote \"and\" back\\slash"},
                             true};
  // The second record has no sdram value and an NG verdict, so both of those forms make the round
  // trip.
  check::HistoryRecord second{"2026-12-13T05:10:00Z",   "B1", "QT5-2094", "1.05", std::nullopt,
                              {"CMOS Check.result=NG"}, false};
  ASSERT_TRUE(check::AppendHistory(path, first));
  // A crash in the middle of a write leaves a line without its end.
  std::ofstream(path, std::ios::app) << "{\"time\":\"2026-12-13T05:05";
  ASSERT_TRUE(check::AppendHistory(path, second));

  const auto contents = check::ReadHistory(path);
  EXPECT_EQ(contents.records, (std::vector<check::HistoryRecord>{first, second}));
  EXPECT_EQ(contents.damagedLines, 1u);
  EXPECT_TRUE(check::ReadHistory(folder.Path() / "absent.jsonl").records.empty());
}

TEST(CheckHistory, LinesThatAreNotRecordsAreRejected) {
  const char* lines[] = {
      "",
      "[]",
      "{\"time\":\"t\"}",
      "{\"time\":\"t\",\"serial\":\"s\",\"part\":\"p\",\"firmware\":\"f\",\"sdram\":1,\"entries\":[1],"
      "\"verdict\":\"OK\"}",
      "{\"time\":\"t\",\"serial\":\"s\",\"part\":\"p\",\"firmware\":\"f\",\"sdram\":-1,\"entries\":[],"
      "\"verdict\":\"OK\"}",
      "{\"time\":\"t\",\"serial\":\"s\",\"part\":\"p\",\"firmware\":\"f\",\"sdram\":1,\"entries\":[],"
      "\"verdict\":\"maybe\"}",
      "{\"time\":\"t\",\"serial\":\"s\",\"part\":\"p\",\"firmware\":\"f\",\"sdram\":1,\"entries\":[],"
      "\"verdict\":\"OK\"} trailing",
      "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
      "]]]]]",
  };
  for (const char* line : lines) {
    EXPECT_FALSE(check::ParseHistoryLine(line).has_value()) << line;
  }
  EXPECT_TRUE(check::ParseHistoryLine("{\"time\":\"t\",\"serial\":\"s\",\"part\":\"p\",\"firmware\":\"f\","
                                      "\"sdram\":null,\"entries\":[\"a\\u00e9\"],\"verdict\":\"NG\"}")
                  .has_value());
}

}  // namespace
