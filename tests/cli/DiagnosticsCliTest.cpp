// lumoctl's diagnostics commands on the virtual scanner: values of a fixed
// width, the dump listing, saving a memory range, the motors and switches,
// and the imprinter.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LumoctlRunner.h"
#include "support/TempDir.h"

namespace {

using clitest::RunLumoctl;
using clitest::RunResult;

// Reads the whole file as a string in binary mode; a missing file gives an empty string.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DiagnosticsCli : public ::testing::Test {
 protected:
  // Each call is its own process. The state file "s" keeps memory writes and sim settings from one
  // run to the next.
  RunResult Run(std::vector<std::string> arguments) {
    std::vector<std::string> all{"--profile", (folder_ / "profile").string(), "--virtual=" + (folder_ / "s").string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunLumoctl(all);
  }
  testsupport::TempDir folder_;
};

TEST_F(DiagnosticsCli, ValuesOfAFixedWidth) {
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  // The front end's port B register reads 4C21h at power-on.
  const Case cases[] = {
      {{"read-memory", "0x05FFFFC2", "--width", "8"}, "4C\n"},
      {{"read-memory", "0x05FFFFC2", "--width", "16"}, "4C21\n"},
      {{"read-memory", "0x05FFFFC0", "--width", "32"}, "00004C21\n"},
      {{"read-memory", "0x100", "--width", "32"}, "00000000\n"},
      {{"write-memory", "0x100", "0x34", "--width", "8"}, "write-memory: 34 (8 bits) at 0x00000100\n"},
      {{"write-memory", "0x100", "4660", "--width", "16"}, "write-memory: 1234 (16 bits) at 0x00000100\n"},
  };
  // The 8-bit read at 0x05FFFFC2 gives 4C and the 16-bit read gives 4C21, so values come high byte
  // first, and the 32-bit read at 0x05FFFFC0 shows 00004C21. Written values may be hex or decimal,
  // so 4660 echoes as 1234. Every value prints as two hex digits per byte of the width.
  for (const Case& c : cases) {
    const RunResult result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, 0) << c.arguments[0] << ' ' << c.arguments[1] << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << c.arguments[0] << ' ' << c.arguments[1];
  }
  // Each of these is refused with exit 2. Among them are a width of 24, a value 0x1234 too wide
  // for 8 bits, a dump size of 0, a save with no --out, and jog speeds or switch states that
  // lumoctl does not accept.
  const std::vector<std::vector<std::string>> refused = {
      {"read-memory", "0x100", "--width", "24"},
      {"read-memory", "0x100", "4", "--width", "16"},
      {"write-memory", "0x100", "0x1234", "--width", "8"},
      {"write-memory", "0x100", "1", "2", "--width", "16"},
      {"dump", "zz"},
      {"dump", "0", "--size", "0"},
      {"save-memory", "0", "0x100"},
      {"mecha", "jog", "300"},
      {"mecha", "jog", "fast"},
      {"mecha", "clutch", "maybe"},
  };
  for (const auto& arguments : refused) {
    const RunResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 2) << arguments[0] << ' ' << arguments.back() << ": " << result.err;
  }
}

TEST_F(DiagnosticsCli, DumpPrintsTheWindowsListing) {
  // The 20 bytes from 0x05FFFFC0 print as one line of 16 with a dash between the eighth and ninth
  // byte, then a line with the remaining 4, each followed by a space.
  const RunResult result = Run({"dump", "0x05FFFFC0", "--size", "20"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "00 00 4C 21 00 00 00 00-00 00 00 00 00 00 00 00\n00 00 00 00 \n");
  // Without --size, dump prints 256 bytes, which is 16 lines of 16.
  const RunResult full = Run({"dump", "0x10000000"});
  EXPECT_EQ(std::count(full.out.begin(), full.out.end(), '\n'), 16) << "256 bytes by default";
}

TEST_F(DiagnosticsCli, SaveMemoryEqualsReadMemoryAndLeavesNoFileAfterAFault) {
  const auto saved = folder_ / "m.bin";
  const auto read = folder_ / "r.bin";
  // 0x10010000 minus 0x10000000 is 65536 bytes, the same count read-memory is given below, so the
  // two files must match byte for byte.
  const RunResult save = Run({"save-memory", "0x10000000", "0x10010000", "--out", saved.string()});
  ASSERT_EQ(save.exitCode, 0) << save.err;
  EXPECT_NE(save.err.find("save-memory: 50%\n"), std::string::npos) << "progress on stderr: " << save.err;
  EXPECT_NE(save.err.find("save-memory: 100%\n"), std::string::npos) << "progress on stderr: " << save.err;
  ASSERT_EQ(Run({"read-memory", "0x10000000", "65536", "--out", read.string()}).exitCode, 0);
  const std::string bytes = FileText(saved);
  EXPECT_EQ(bytes.size(), 65536u);
  EXPECT_EQ(bytes, FileText(read));

  const auto reversed = folder_ / "rev.bin";
  // A start above the end still saves the 256 bytes from the lower address, which are the first
  // 256 of the earlier save.
  ASSERT_EQ(Run({"save-memory", "0x10000100", "0x10000000", "--out", reversed.string()}).exitCode, 0);
  EXPECT_EQ(FileText(reversed), bytes.substr(0, 256));

  const auto failed = folder_ / "failed.bin";
  // With the fault injected, the save must fail with exit 1 and the hardware message. It must
  // leave neither the output file nor any .part file in the folder.
  ASSERT_EQ(Run({"sim", "fault", "hardware", "E30", "--match", "3B", "--after", "128"}).exitCode, 0);
  const RunResult fault = Run({"save-memory", "0x10000000", "0x10010000", "--out", failed.string()});
  EXPECT_EQ(fault.exitCode, 1);
  EXPECT_NE(fault.err.find("Scanner hardware problem."), std::string::npos) << fault.err;
  EXPECT_FALSE(std::filesystem::exists(failed));
  for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  }

  // A zero-length range succeeds without creating a file, while a target in a folder that does not
  // exist fails with exit 1.
  const RunResult empty = Run({"save-memory", "0x100", "0x100", "--out", (folder_ / "e.bin").string()});
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "e.bin"));
  const RunResult unwritable = Run({"save-memory", "0", "16", "--out", (folder_ / "no" / "x.bin").string()});
  EXPECT_EQ(unwritable.exitCode, 1);
}

TEST_F(DiagnosticsCli, MechaDrivesMotorsAndSwitches) {
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  // The clutch shows as 01h and the flapper as 04h. In each expected line only the switch just set
  // is on and the others read off.
  const Case cases[] = {
      {{"mecha", "main", "start"}, "mecha: main motor started\n"},
      {{"mecha", "main", "stop"}, "mecha: main motor stopped\n"},
      {{"mecha", "jog", "1000"}, "mecha: jog running at speed 1000\n"},
      {{"mecha", "jog", "stop"}, "mecha: jog stopped\n"},
      {{"mecha", "clutch", "on"}, "mecha: switches 01h (clutch on, shutter off, flapper off)\n"},
      {{"mecha", "flapper", "on"}, "mecha: switches 04h (clutch off, shutter off, flapper on)\n"},
      {{"mecha", "shutter", "off"}, "mecha: switches 00h (clutch off, shutter off, flapper off)\n"},
  };
  for (const Case& c : cases) {
    const RunResult result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, 0) << c.arguments[1] << ": " << result.err;
    EXPECT_EQ(result.out, c.out);
  }
  // With a fault matched to the motor command, mecha main start must exit 1 and print the hardware
  // message.
  ASSERT_EQ(Run({"sim", "fault", "hardware", "E30", "--match", "FF:50"}).exitCode, 0);
  const RunResult failed = Run({"mecha", "main", "start"});
  EXPECT_EQ(failed.exitCode, 1) << "the command line reports what the window keeps quiet";
  EXPECT_NE(failed.err.find("Scanner hardware problem."), std::string::npos) << failed.err;
}

TEST_F(DiagnosticsCli, ImprinterStatusFollowsTheVirtualImprinter) {
  // Status follows the sim state saved between runs: no head at first, then a head with 16V on
  // after install, then 16V off after the supply is cut.
  EXPECT_EQ(Run({"imprinter", "status"}).out, "head: Not Detected\n16V: OFF\n");
  ASSERT_EQ(Run({"sim", "imprinter-install"}).exitCode, 0);
  EXPECT_EQ(Run({"imprinter", "status"}).out, "head: Detected\n16V: ON\n");
  ASSERT_EQ(Run({"sim", "imprinter-supply-off"}).exitCode, 0);
  EXPECT_EQ(Run({"imprinter", "status"}).out, "head: Detected\n16V: OFF\n");
  EXPECT_NE(Run({"sim", "status"}).out.find("imprinter-supply-on: no\n"), std::string::npos);
  const RunResult discharge = Run({"imprinter", "discharge"});
  EXPECT_EQ(discharge.exitCode, 0) << discharge.err;
  const RunResult cartridge = Run({"imprinter", "cartridge"});
  EXPECT_EQ(cartridge.exitCode, 0) << cartridge.err;
  // With the cover open, the cartridge command must fail with exit 1.
  ASSERT_EQ(Run({"sim", "cover-open"}).exitCode, 0);
  EXPECT_EQ(Run({"imprinter", "cartridge"}).exitCode, 1) << "the cartridge does not move with the cover open";
}

}  // namespace
