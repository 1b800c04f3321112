// lumoctl's maintenance commands on a virtual scanner kept in a state file:
// each value written by one process is read back by the next, refusals send
// nothing, and a failed read leaves the scanner's values as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LumoctlRunner.h"
#include "support/TempDir.h"

namespace {

using clitest::Contains;

using clitest::RunLumoctl;
using clitest::RunResult;

// Like the Lumoctl fixture, every Run passes one profile and one state file, so each process sees
// what the previous one wrote. SetUp stops the test when the binary is missing.
class MaintenanceCli : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(clitest::LumoctlPath())) << clitest::LumoctlPath(); }

  RunResult Run(std::vector<std::string> arguments) {
    std::vector<std::string> all{"--profile", (folder_ / "profile").string(),
                                 "--virtual=" + (folder_ / "scanner.state").string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunLumoctl(all);
  }

  testsupport::TempDir folder_;
};

// Each write in one process, then a plain read in a new one.
TEST_F(MaintenanceCli, ValuesWrittenByOneProcessAreReadByTheNext) {
  struct Case {
    std::vector<std::string> write;
    std::vector<std::string> read;
    std::string expected;
  };
  // Worked values: 4294967295 is the largest 32-bit unsigned count, 355.6 mm shows as 355600 um,
  // hex 12C is 300 and 200 is 0xC8. For the imprinter, 25.4 mm registers as 1200 and -12.7 mm as
  // -600, which is 1200 per inch.
  const std::vector<Case> cases = {
      {{"counters", "--set", "jam=7", "--set", "total=4294967295"}, {"counters"}, "jam1: 7\n"},
      {{"counters", "--set", "total=4294967295"}, {"counters"}, "total: 4294967295\n"},
      {{"sleep-mode", "off"}, {"sleep-mode"}, "sleep-mode: off (0)\n"},
      {{"sleep-mode", "on"}, {"sleep-mode"}, "sleep-mode: on (10000)\n"},
      {{"max-length", "355.6"}, {"max-length"}, "max-length: 355.6(mm) (355600 um)\n"},
      {{"config", "set", "SR_SLICE", "12C", "--hex"}, {"config", "get", "SR_SLICE"}, "SR_SLICE = 300 (0x12C)\n"},
      {{"config", "set", "DFD_CUR_DAC", "200"}, {"config", "list"}, "DFD_CUR_DAC = 200 (0xC8)\n"},
      {{"imprinter-regist", "--leading", "25.4", "--trailing", "-12.7"},
       {"imprinter-regist"},
       "leading: 25.4 mm (1200)\ntrailing: -12.7 mm (-600)\n"},
      {{"feed-sensor", "42"}, {"feed-sensor"}, "feed-sensor: 42\n"},
      {{"dfd-data", "--set", "coefficient=3000", "--set", "thickness=120"},
       {"dfd-data"},
       "divisor: 25\nthickness: 120 um\n"},
  };
  for (const Case& c : cases) {
    // The write's own output must already show the value read back, and a new process must show it
    // again.
    const RunResult written = Run(c.write);
    ASSERT_EQ(written.exitCode, 0) << c.write[0] << ": " << written.err;
    EXPECT_TRUE(Contains(written.out, c.expected)) << "the write prints the value read back: " << written.out;
    const RunResult read = Run(c.read);
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_TRUE(Contains(read.out, c.expected)) << c.read[0] << ":\n" << read.out;
  }
}

TEST_F(MaintenanceCli, ResetRollerAndTheClampOfTheFeedSensor) {
  RunResult result = Run({"counters", "--reset-roller"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "roller: 0\n")) << result.out;

  // 300 is above the feed sensor's limit, so it is stored as 255 and a notice goes to stderr.
  result = Run({"feed-sensor", "300"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "feed-sensor: 255\n")) << result.out;
  EXPECT_TRUE(Contains(result.err, "255")) << "the clamp is told: " << result.err;
}

TEST_F(MaintenanceCli, ValuesThatWouldBeWrittenAsSomethingElseAreRefused) {
  // Known values are set first, so the final reads prove that no refused command changed them.
  ASSERT_EQ(Run({"config", "set", "SR_SLICE", "5"}).exitCode, 0);
  ASSERT_EQ(Run({"feed-sensor", "9"}).exitCode, 0);
  const std::vector<std::vector<std::string>> refused = {
      {"config", "set", "SR_SLICE", "1G", "--hex"},
      {"config", "set", "SR_SLICE", "70000"},
      {"config", "set", "NO_SUCH", "1"},
      {"feed-sensor", "--", "-1"},
      {"counters", "--set", "jam=12ab"},
      {"counters", "--set", "feed=1"},
      {"max-length", "500"},
      {"dfd-data", "--set", "thickness=0"},
      {"imprinter-regist", "--leading", "700"},
  };
  for (const auto& arguments : refused) {
    const RunResult result = Run(arguments);
    // Every refusal exits 2, like a usage error, and a failure message prints both streams.
    EXPECT_EQ(result.exitCode, 2) << arguments[0] << ' ' << arguments.back() << ": " << result.out << result.err;
  }
  EXPECT_TRUE(Contains(Run({"config", "get", "SR_SLICE"}).out, "SR_SLICE = 5 "));
  EXPECT_TRUE(Contains(Run({"feed-sensor"}).out, "feed-sensor: 9\n"));
}

TEST_F(MaintenanceCli, AFailedServiceDataReadLeavesTheCountersUnchanged) {
  ASSERT_EQ(Run({"counters", "--set", "jam=3"}).exitCode, 0);
  // With this sense fault set, counters --set exits 1 with an error. The later plain read still
  // shows 3, so the 9 was never written.
  ASSERT_EQ(Run({"sim", "fault", "sense", "5", "24", "00", "--match", "28:8C"}).exitCode, 0);
  const RunResult failed = Run({"counters", "--set", "jam=9"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_FALSE(failed.err.empty());
  const RunResult after = Run({"counters"});
  ASSERT_EQ(after.exitCode, 0) << after.err;
  EXPECT_TRUE(Contains(after.out, "jam1: 3\n")) << after.out;
}

}  // namespace
