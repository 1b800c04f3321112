// lumoctl check wizard and check history against the virtual scanner.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LumoctlRunner.h"
#include "support/TempDir.h"

namespace {

using clitest::RunLumoctl;
using clitest::RunResult;

class CheckWizardCli : public ::testing::Test {
 protected:
  // Every test starts with a settings file whose expected firmware versions are the ones the
  // passing test accepts; a test that wants a mismatch overwrites it.
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(clitest::LumoctlPath())) << clitest::LumoctlPath();
    WriteSettings("MAIN=1.05\nBOOT=1.00\nIMAGE PROC=2.10\nFPGA=0.30\nPANEL=1.02\nDFD SUB=0.21\n");
  }
  // std::ofstream truncates the file, so each call replaces the whole file with just this one
  // section.
  void WriteSettings(const std::string& firmwareSection) {
    std::ofstream(Settings()) << "[Firmware Version Check]\n" << firmwareSection;
  }
  std::string Settings() const { return (folder_.Path() / "line.INI").string(); }
  std::string History() const { return (folder_.Path() / "history.jsonl").string(); }

  // Each model gets its own state file, so two models in one test keep separate scanners while
  // sharing the profile, the settings and the history.
  RunResult Run(const std::string& model, std::vector<std::string> arguments) {
    std::vector<std::string> all{"--profile", (folder_.Path() / "profile").string(),
                                 "--virtual=" + (folder_.Path() / (model + ".state")).string(), "--model", model};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunLumoctl(all);
  }
  // The base wizard skips Sensor Check, answers yes, prints JSON and records the run in the
  // history file. Extra arguments are appended after these so a test can add more skips.
  RunResult Wizard(const std::string& model, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments{"check",  "wizard",           "--skip",   "Sensor Check", "--answers", "yes",
                                       "--json", "--check-settings", Settings(), "--history",    History()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return Run(model, arguments);
  }

  testsupport::TempDir folder_;
};

TEST_F(CheckWizardCli, AGoodScannerEndsOkOnEitherModel) {
  struct Case {
    const char* model;
    bool ultrasonic;
  };
  // The 5270A must report the USS Check and the DFD SUB version line; the 5290A must show neither.
  for (const Case c : {Case{"5270A", true}, Case{"5290A", false}}) {
    ASSERT_EQ(Run(c.model, {"sim", "paper-in"}).exitCode, 0);
    const RunResult run = Wizard(c.model);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("{\"verdict\":\"OK\"")) << run.out;
    EXPECT_NE(run.out.find("\"Firmware Version Check.result=OK\""), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\"USS Check.result=OK\"") != std::string::npos, c.ultrasonic) << run.out;
    EXPECT_EQ(run.out.find("DFD SUB") != std::string::npos, c.ultrasonic) << run.out;
    EXPECT_NE(run.err.find("CMOS Check: Completed."), std::string::npos) << run.err;
  }
  // Both wizard runs wrote to the same history file, and both expected strings must appear in its
  // listing.
  const RunResult history = Run("5270A", {"check", "history", "--history", History()});
  EXPECT_EQ(history.exitCode, 0);
  EXPECT_NE(history.out.find("QT5-2093"), std::string::npos) << history.out;
  EXPECT_NE(history.out.find("QT5-2071"), std::string::npos) << history.out;
}

TEST_F(CheckWizardCli, AnotherExpectedVersionOrANoAnswerFailsTheRun) {
  // Only MAIN is expected now, at a version the scanner does not report. The firmware check
  // therefore fails and shows the 1.05 it read, followed by the NG marker.
  WriteSettings("MAIN=9.99\n");
  RunResult run = Wizard("5290A", {"--skip", "CMOS Check"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("\"Firmware Version Check.result=NG\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("MAIN = 1.05 ########NG########"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" NG!\""), std::string::npos) << run.out;

  // This run has no --json. Answering no fails the Motor Check and the run as a whole.
  run = Run("5290A", {"check", "wizard", "--skip", "Sensor Check", "--skip", "CMOS Check", "--skip",
                      "Firmware Version Check", "--answers", "no", "--history", History()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("Motor Check.result=NG"), std::string::npos) << run.out;

  // Both runs are in the history; the serial filter finds them by the scanner's serial number.
  const RunResult all = Run("5290A", {"check", "history", "--history", History(), "--json"});
  // The --json listing prints one line per recorded run, two here.
  EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 2) << all.out;
  const RunResult none = Run("5290A", {"check", "history", "--history", History(), "--serial", "nobody"});
  EXPECT_EQ(none.out, "");

  // An unknown check name given to --skip is refused with exit 2.
  EXPECT_EQ(Run("5290A", {"check", "wizard", "--skip", "Nothing"}).exitCode, 2);
}

}  // namespace
