#include <gtest/gtest.h>

#include "SimCommands.h"
#include "sim/ControlCommand.h"
#include "sim/VirtualScanner.h"

namespace {

using namespace simtest;

class ControlCommandTest : public ::testing::Test {
 protected:
  std::string Do(std::vector<std::string> words) { return sim::RunControlCommand(scanner, words); }

  sim::VirtualScanner scanner;
};

TEST_F(ControlCommandTest, PaperCoverAndKeysChangeWhatTheScannerReports) {
  Do({"paper-in", "3", "white"});
  Do({"cover", "open"});
  Do({"key", "hold", "stop"});
  const auto status = scanner.GetStatus();
  EXPECT_EQ(status.sheetsInFeeder, 3);
  EXPECT_TRUE(status.coverOpen);
  EXPECT_EQ(status.sensorStatus & 0x45000000u, 0x45000000u);
  Do({"paper-out"});
  Do({"cover", "close"});
  Do({"key", "release", "stop"});
  EXPECT_EQ(scanner.GetStatus().sensorStatus & 0xF7000000u, 0u);
}

TEST_F(ControlCommandTest, FaultsAreArmedFromWords) {
  Do({"fault", "sense", "3", "80", "1", "FF:52"});
  EXPECT_EQ(Read(*scanner.Device(), Cdb10(0xFF, 0x52, 0, 4), 4).Sense(), sim::sense::kCoverOpen);
  Do({"fault", "hardware", "E44"});
  EXPECT_EQ(Exec(*scanner.Device(), Cdb6(0x00, 0, 0, 0)).Sense(), sim::sense::kHardwareError);
  EXPECT_EQ(Read(*scanner.Device(), Cdb6(0x1C, 0, 0, 8), 8).U32(4), 0x0E44u);
  Do({"fault", "short-read", "10", "3B"});
  EXPECT_TRUE(Read(*scanner.Device(), AddressCdb(0x3B, 0, 64), 64).Ili());
}

TEST_F(ControlCommandTest, StatusDescribesTheScanner) {
  const std::string text = Do({"status"});
  EXPECT_NE(text.find("MX-5270A, main program 1.05"), std::string::npos);
  EXPECT_NE(text.find("serial number: DM000001"), std::string::npos);
}

TEST_F(ControlCommandTest, MalformedCommandsAreRefusedWithoutChangingAnything) {
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"teleport"},
      {"paper-in", "-1"},
      {"paper-in", "2", "cardboard"},
      {"cover", "ajar"},
      {"key", "press", "escape"},
      {"fault", "sense", "3", "zz", "0"},
      {"fault", "sense", "3", "80"},
      {"fault", "sense", "3", "80", "1", "FFF"},
      {"fault", "flash-bit", "20000000", "1"},
  };
  for (const auto& words : bad) {
    EXPECT_THROW(Do(words), sim::ControlCommandError) << (words.empty() ? "" : words[0]);
  }
  const auto status = scanner.GetStatus();
  EXPECT_EQ(status.sheetsInFeeder, 0);
  EXPECT_TRUE(status.faults.empty());
}

}  // namespace
