/*
 * Drives sim::RunControlCommand with word lists and checks what the virtual scanner then reports.
 * It covers the feeder, cover and keys, faults armed at once or after a number of matching
 * commands, imaging faults, the imprinter supply and the status text. Words that cannot be parsed
 * throw sim::ControlCommandError and leave the scanner unchanged.
 */
#include <gtest/gtest.h>

#include <functional>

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
  // All bits of 0x45000000 must be set after the paper, cover and key words. After all three are
  // undone, no bit of 0xF7000000 may remain.
  EXPECT_EQ(status.sensorStatus & 0x45000000u, 0x45000000u);
  Do({"paper-out"});
  Do({"cover", "close"});
  Do({"key", "release", "stop"});
  EXPECT_EQ(scanner.GetStatus().sensorStatus & 0xF7000000u, 0u);
}

TEST_F(ControlCommandTest, FaultsAreArmedFromWords) {
  // The last word, FF:52, picks the command the fault applies to, and the next such read gets
  // kCoverOpen sense.
  Do({"fault", "sense", "3", "80", "1", "FF:52"});
  EXPECT_EQ(Read(*scanner.Device(), Cdb10(0xFF, 0x52, 0, 4), 4).Sense(), sim::sense::kCoverOpen);
  Do({"fault", "hardware", "E44"});
  EXPECT_EQ(Exec(*scanner.Device(), Cdb6(0x00, 0, 0, 0)).Sense(), sim::sense::kHardwareError);
  // The hardware fault's code E44 comes back as 0x0E44 at offset 4 of this read.
  EXPECT_EQ(Read(*scanner.Device(), Cdb6(0x1C, 0, 0, 8), 8).U32(4), 0x0E44u);
  Do({"fault", "short-read", "10", "3B"});
  // A short read is reported with ILI set.
  EXPECT_TRUE(Read(*scanner.Device(), AddressCdb(0x3B, 0, 64), 64).Ili());
}

// "--after N" lets N matching commands through, so a transfer can fail
// halfway; commands that do not match are not counted.
TEST_F(ControlCommandTest, AFaultCanWaitForItsCommand) {
  // The --after count may come before or after the fault words, and passing is the number of
  // matching reads that must still succeed.
  struct Case {
    std::vector<std::string> words;
    int passing;
  };
  const Case cases[] = {
      {{"fault", "sense", "4", "80", "4", "3B", "--after", "2"}, 2},
      {{"fault", "--after", "3", "hardware", "E44", "3B"}, 3},
      {{"fault", "short-read", "10", "3B", "--after", "1"}, 1},
      {{"fault", "sense", "4", "80", "4", "3B"}, 0},
  };
  for (const Case& c : cases) {
    scanner.ClearFaults();
    EXPECT_NE(Do(c.words).find("fault armed"), std::string::npos);
    for (int i = 0; i < c.passing; ++i) {
      // The 00h command is not the fault's 3Bh target, so it must neither trigger nor count toward
      // --after.
      EXPECT_TRUE(Exec(*scanner.Device(), Cdb6(0x00, 0, 0, 0)).Good()) << "not a match, not counted";
      EXPECT_TRUE(Read(*scanner.Device(), AddressCdb(0x3B, 0, 64), 64).Good()) << c.words[1] << " read " << i;
    }
    const auto struck = Read(*scanner.Device(), AddressCdb(0x3B, 0, 64), 64);
    EXPECT_FALSE(struck.Good()) << c.words[1];
    // A fault fires once and is then spent.
    EXPECT_TRUE(Read(*scanner.Device(), AddressCdb(0x3B, 0, 64), 64).Good()) << "used up";
  }
  // A jam does not take --after, and a missing or non-numeric count is refused.
  EXPECT_THROW(Do({"fault", "jam", "--after", "2"}), sim::ControlCommandError);
  EXPECT_THROW(Do({"fault", "sense", "4", "80", "4", "3B", "--after"}), sim::ControlCommandError);
  EXPECT_THROW(Do({"fault", "sense", "4", "80", "4", "3B", "--after", "x"}), sim::ControlCommandError);
}

// Each line arms or repairs on top of the faults the lines before it left.
TEST_F(ControlCommandTest, SensorFaultsAreArmedAndRepairedFromWords) {
  struct Case {
    std::vector<std::string> words;
    // expected accumulates across cases, so each lambda states only this line's change.
    std::function<void(sim::Faults&)> expect;  // applied to the faults before the line
  };
  const Case cases[] = {
      {{"fault", "led-dead", "front", "red"}, [](sim::Faults& f) { f.deadLed[0][0] = true; }},
      {{"fault", "led-dead", "back"},
       [](sim::Faults& f) {
         // Naming a side without a colour kills all three of its LEDs.
         f.deadLed[1] = {true, true, true};
       }},
      {{"fault", "led-dead", "both", "green", "repair"},
       [](sim::Faults& f) { f.deadLed[0][1] = f.deadLed[1][1] = false; }},
      {{"fault", "sensor-disconnected", "both"},
       [](sim::Faults& f) {
         f.sensorDisconnected = {true, true};
       }},
      {{"fault", "glass-covered", "back"}, [](sim::Faults& f) { f.glassCovered[1] = true; }},
      {{"fault", "dark-excess", "front", "300"}, [](sim::Faults& f) { f.darkExcess[0] = 300.0F; }},
      {{"fault", "dark-excess", "front", "repair"}, [](sim::Faults& f) { f.darkExcess[0] = 0.0F; }},
      {{"fault", "stuck-off", "0x01000100"}, [](sim::Faults& f) { f.stuckOffBits = 0x01000100; }},
      {{"fault", "stuck-on", "100"},
       [](sim::Faults& f) {
         // The stuck-off and stuck-on values are read as hex, so 100 is 0x100 and takes that bit
         // out of stuckOffBits.
         f.stuckOnBits = 0x100;
         f.stuckOffBits = 0x01000000;  // a bit sticks one way only
       }},
      {{"fault", "noisy-uss"}, [](sim::Faults& f) { f.noisyUltrasonic = true; }},
  };
  sim::Faults expected;
  for (const Case& c : cases) {
    Do(c.words);
    c.expect(expected);
    EXPECT_EQ(scanner.ImagingFaults(), expected) << c.words[1] << " " << c.words.back();
  }
  EXPECT_NE(Do({"status"}).find("imaging fault: noisy-uss\n"), std::string::npos);
  EXPECT_THROW(Do({"fault", "led-dead", "front", "--after", "2"}), sim::ControlCommandError);
  // NaN and numbers with trailing characters are refused, and the next check shows they leave the
  // faults as they were.
  EXPECT_THROW(Do({"fault", "dark-excess", "front", "nan"}), sim::ControlCommandError);
  EXPECT_THROW(Do({"fault", "dark-excess", "front", "12x"}), sim::ControlCommandError);
  EXPECT_EQ(scanner.ImagingFaults(), expected) << "refused words change nothing";
  Do({"fault", "clear"});
  // fault clear returns the imaging faults to a default sim::Faults.
  EXPECT_EQ(scanner.ImagingFaults(), sim::Faults{});
}

TEST_F(ControlCommandTest, TheImprintersSupplyFollowsItsSwitch) {
  const auto status = [this] { return Read(*scanner.Device(), Cdb10(0xFF, 0xD6, 0, 10), 10); };
  // Bit 80h of byte 2 tracks the supply and bit 20h of byte 3 tracks whether an imprinter is
  // installed. Switching the supply off sets only the first.
  EXPECT_EQ(status().data[2] & 0x80, 0x80) << "no imprinter, no supply";
  EXPECT_EQ(status().data[3] & 0x20, 0x20);
  Do({"imprinter", "installed"});
  EXPECT_EQ(status().data[2] & 0x80, 0x00);
  EXPECT_EQ(status().data[3] & 0x20, 0x00);
  Do({"imprinter-supply", "off"});
  EXPECT_EQ(status().data[2] & 0x80, 0x80);
  EXPECT_EQ(status().data[3] & 0x20, 0x00) << "the head is still there";
  EXPECT_NE(Do({"status"}).find("16 V supply off"), std::string::npos);
  Do({"imprinter-supply", "on"});
  EXPECT_EQ(status().data[2] & 0x80, 0x00);
  EXPECT_THROW(Do({"imprinter-supply", "half"}), sim::ControlCommandError);
}

TEST_F(ControlCommandTest, StatusShowsMotorsJogAndSwitches) {
  // 0x00C8 is the speed 200 in the text and 0x03E8 the jog speed 1000. 05h sets bits 0 and 2,
  // which the text reports as clutch and flapper on with the shutter off.
  EXPECT_TRUE(Write(*scanner.Device(), Cdb10(0xFF, 0x50, 0, 3), {0x00, 0xC8, 0x01}).Good());
  EXPECT_TRUE(
      Write(*scanner.Device(), Cdb10(0xFF, 0x5E, 0, 8), {0x11, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x00, 0x01}).Good());
  EXPECT_TRUE(Write(*scanner.Device(), Cdb10(0xFF, 0x5F, 0, 1), {0x05}).Good());
  const std::string text = Do({"status"});
  EXPECT_NE(text.find("main running at speed 200"), std::string::npos) << text;
  EXPECT_NE(text.find("jog running at speed 1000"), std::string::npos) << text;
  EXPECT_NE(text.find("switches: 05h, clutch on, shutter off, flapper on"), std::string::npos) << text;
}

TEST_F(ControlCommandTest, StatusDescribesTheScanner) {
  const std::string text = Do({"status"});
  EXPECT_NE(text.find("MX-5270A, main program 1.05"), std::string::npos);
  EXPECT_NE(text.find("serial number: DM000001"), std::string::npos);
}

// Each list is refused, and afterwards no sheets and no faults remain, so a refused line leaves no
// partial change.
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
