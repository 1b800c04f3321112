/*
 * End-to-end tests of lumoctl: each test spawns the program through RunLumoctl and checks its exit
 * code and the text it prints. The Lumoctl fixture prefixes every Run with a profile folder and a
 * virtual-scanner state file inside one temporary folder. State set by one process, such as a
 * serial number, a simulated fault or boot mode, is therefore seen by the next. The tests expect
 * exit code 0 for success, 1 for a failed command and 2 for a usage error. Some tests change this
 * process's environment, which each spawned child inherits, and restore it afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "LumoctlRunner.h"
#include "support/TempDir.h"

namespace {

using clitest::Contains;

using clitest::RunLumoctl;
using clitest::RunResult;

// A fresh profile and a state file for the virtual scanner, shared by the
// runs of one test.
class Lumoctl : public ::testing::Test {
 protected:
  // A missing binary stops each test here and reports its path, instead of surfacing later as a
  // spawn error.
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(clitest::LumoctlPath())) << clitest::LumoctlPath(); }

  // Every call shares the same profile and state file, so runs within one test build on each
  // other.
  RunResult Run(std::vector<std::string> arguments) {
    std::vector<std::string> all{"--profile", (folder_ / "profile").string(), "--virtual=" + StatePath()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunLumoctl(all);
  }
  std::string StatePath() const { return (folder_ / "scanner.state").string(); }

  testsupport::TempDir folder_;
};

TEST_F(Lumoctl, IdentifiesEachModelOnAFreshProfile) {
  struct Case {
    const char* model;
    const char* product;
    const char* partNumber;
  };
  // A null model passes no --model option, so the first case checks the default model. Each case
  // uses its own empty profile and a --virtual with no state file.
  for (const Case c : {Case{nullptr, "MX-5270A", "QT5-2093"}, Case{"5290A", "MX-5290A", "QT5-2071"}}) {
    SCOPED_TRACE(c.product);
    testsupport::TempDir profile;
    std::vector<std::string> arguments{"--profile", profile.Path().string(), "--virtual"};
    if (c.model != nullptr) {
      arguments.insert(arguments.end(), {"--model", c.model});
    }
    arguments.push_back("identify");
    const RunResult result = RunLumoctl(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(Contains(result.out, std::string("product: ") + c.product + "\n")) << result.out;
    EXPECT_TRUE(Contains(result.out, std::string("part-number: ") + c.partNumber + "\n")) << result.out;
    EXPECT_TRUE(Contains(result.out, "boot-mode: no\n")) << result.out;
    EXPECT_TRUE(Contains(result.out, "base-resolution: 600 x 600 dpi\n")) << result.out;
    EXPECT_TRUE(Contains(result.out, "max-size-600dpi: 5104 x ")) << result.out;
    EXPECT_TRUE(Contains(result.out, "max-size-300dpi: 2552 x ")) << result.out;
    // Nothing changed, so nothing was written to the profile.
    EXPECT_TRUE(std::filesystem::is_empty(profile.Path()));
  }
}

TEST_F(Lumoctl, SerialNumberPersistsBetweenRuns) {
  const RunResult set = Run({"serial", "--set", "ABC123"});
  ASSERT_EQ(set.exitCode, 0) << set.err;
  const RunResult read = Run({"serial"});
  EXPECT_EQ(read.exitCode, 0) << read.err;
  EXPECT_EQ(read.out, "serial-number: ABC123\n");

  // A 20-character serial is read back as its first 15 characters, both by serial and by
  // service-data.
  ASSERT_EQ(Run({"serial", "--set", "ABCDEFGHIJKLMNOPQRST"}).exitCode, 0);
  EXPECT_EQ(Run({"serial"}).out, "serial-number: ABCDEFGHIJKLMNO\n");
  EXPECT_TRUE(Contains(Run({"service-data"}).out, "serial-number: ABCDEFGHIJKLMNO\n"));
}

TEST_F(Lumoctl, CommandErrorsPrintTheOperatorText) {
  // With this hardware fault set, read-memory exits 1 with the operator text on stderr and nothing
  // on stdout.
  ASSERT_EQ(Run({"sim", "fault", "hardware", "E30", "--match", "3B"}).exitCode, 0);
  RunResult result = Run({"read-memory", "0x05FFFFC0", "16"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "Scanner hardware problem. - Pickup Motor Error\n");
  EXPECT_TRUE(result.out.empty());

  // Unplugging is kept in the state file, so identify in a new process finds no scanner until
  // plug.
  ASSERT_EQ(Run({"sim", "unplug"}).exitCode, 0);
  result = Run({"identify"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "No Devices Found.\n");

  ASSERT_EQ(Run({"sim", "plug"}).exitCode, 0);
  EXPECT_EQ(Run({"tur"}).out, "ready\n");
}

TEST_F(Lumoctl, BadArgumentsPrintUsageAndExitTwo) {
  // Each list is a malformed command line, including no words at all, and each must exit 2 and
  // print usage on stderr.
  const std::vector<std::vector<std::string>> cases = {
      {"read-memory", "zz", "4"},
      {"read-memory", "0x100"},
      {"read-memory", "0", "0x1000000"},
      {"read-memory", "0", "0"},
      {"write-memory", "0x100", "0G"},
      {"write-memory", "0x100", "012"},
      {"no-such-command"},
      {"service-data", "--page", "3"},
      {"sim", "key", "left"},
      {"sim", "fault", "sense", "3", "3A", "00", "--match", "XYZ"},
      {"sim"},
      {},
  };
  for (const auto& arguments : cases) {
    std::string line;
    // The words joined with spaces label a failing case, for example 'read-memory 0x100 '.
    for (const auto& word : arguments) {
      line += word + " ";
    }
    SCOPED_TRACE(line);
    const RunResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_TRUE(Contains(result.err, "Usage:")) << result.err;
  }
  // These runs call RunLumoctl directly. An unknown model is a usage error, and sim without
  // --virtual must name the missing option.
  const RunResult model = RunLumoctl({"--virtual", "--model", "9999Z", "identify"});
  EXPECT_EQ(model.exitCode, 2);
  const RunResult noVirtual = RunLumoctl({"--profile", (folder_ / "p").string(), "sim", "status"});
  EXPECT_EQ(noVirtual.exitCode, 2);
  EXPECT_TRUE(Contains(noVirtual.err, "--virtual")) << noVirtual.err;
}

TEST_F(Lumoctl, EveryCommandHasHelp) {
  const std::vector<std::vector<std::string>> commands = {
      {},
      {"devices"},
      {"identify"},
      {"inquiry"},
      {"tur"},
      {"read-memory"},
      {"write-memory"},
      {"service-data"},
      {"serial"},
      {"module-versions"},
      {"reselect"},
      {"boot-mode"},
      {"sim"},
      {"sim", "status"},
      {"sim", "paper-in"},
      {"sim", "key"},
      {"sim", "fault"},
      {"sim", "fault", "sense"},
      {"sim", "fault", "hardware"},
      {"sim", "unplug"},
      {"dump"},
      {"save-memory"},
      {"mecha"},
      {"mecha", "jog"},
      {"imprinter", "status"},
  };
  // Each list is copied per case because --help is appended to it, and these runs pass no profile
  // and no virtual scanner.
  for (auto arguments : commands) {
    arguments.push_back("--help");
    const RunResult result = RunLumoctl(arguments);
    // The case is labelled by the word before --help: {sim, fault} gives fault, and the empty
    // list, now just --help, gives lumoctl.
    SCOPED_TRACE(arguments.size() > 1 ? arguments[arguments.size() - 2] : "lumoctl");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(Contains(result.out, "Usage:")) << result.out;
  }
}

TEST_F(Lumoctl, ReadMemoryToAFileMatchesTheDump) {
  const RunResult dump = Run({"read-memory", "0x05FFFFC2", "2"});
  ASSERT_EQ(dump.exitCode, 0) << dump.err;
  ASSERT_TRUE(Contains(dump.out, "05FFFFC2: ")) << dump.out;
  // Two bytes print as 'XX YY', the five characters after the first ': '.
  const std::string hex = dump.out.substr(dump.out.find(": ") + 2, 5);

  const auto file = folder_ / "dump.bin";
  const RunResult saved = Run({"read-memory", "0x05FFFFC2", "2", "--out", file.string()});
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 2u);
  // Eight chars hold the five of 'XX YY' plus the terminator.
  char expected[8];
  std::snprintf(expected, sizeof expected, "%02X %02X", static_cast<unsigned char>(bytes[0]),
                static_cast<unsigned char>(bytes[1]));
  EXPECT_EQ(hex, expected);

  // A path under missing folders fails the command with exit 1, not with a usage error.
  const RunResult unwritable = Run({"read-memory", "0", "4", "--out", (folder_ / "no" / "such" / "x").string()});
  EXPECT_EQ(unwritable.exitCode, 1);
}

TEST_F(Lumoctl, BootModeAndBackThroughTheStateFile) {
  // boot-mode switches the simulated scanner, and the state file keeps that for identify, which
  // then reports revision B and an unknown base resolution. reselect brings the scanner back to
  // normal mode.
  const RunResult boot = Run({"boot-mode"});
  ASSERT_EQ(boot.exitCode, 0) << boot.err;
  EXPECT_TRUE(Contains(boot.out, "boot-mode: yes\n")) << boot.out;

  const RunResult identify = Run({"identify"});
  EXPECT_EQ(identify.exitCode, 0) << identify.err;
  EXPECT_TRUE(Contains(identify.out, "revision: B")) << identify.out;
  EXPECT_TRUE(Contains(identify.out, "boot-mode: yes\n")) << identify.out;
  EXPECT_TRUE(Contains(identify.out, "base-resolution: unknown\n")) << identify.out;

  const RunResult reselect = Run({"reselect"});
  EXPECT_EQ(reselect.exitCode, 0) << reselect.err;
  EXPECT_TRUE(Contains(reselect.out, "boot-mode: no\n")) << reselect.out;
  EXPECT_TRUE(Contains(Run({"identify"}).out, "boot-mode: no\n"));
}

TEST_F(Lumoctl, SimulatedSituationPersists) {
  for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
           {"sim", "paper-in", "3"},
           {"sim", "cover-open"},
           {"sim", "key", "start"},
           {"sim", "fault", "sense", "3", "3A", "00", "--match", "28", "--count", "2"},
       }) {
    const RunResult result = Run(step);
    ASSERT_EQ(result.exitCode, 0) << step[1] << ": " << result.err;
    // The echo names the sim subcommand, which for fault is the third word: {sim, fault, sense,
    // ...} prints 'sim: sense'.
    EXPECT_EQ(result.out, "sim: " + step[step[1] == "fault" ? 2 : 1] + "\n");
  }
  RunResult status = Run({"sim", "status"});
  EXPECT_TRUE(Contains(status.out, "sheets-in-feeder: 3\n")) << status.out;
  EXPECT_TRUE(Contains(status.out, "cover-open: yes\n")) << status.out;
  EXPECT_TRUE(Contains(status.out, "held-keys: start\n")) << status.out;
  EXPECT_TRUE(Contains(status.out, "fault: match=28 sense=3/3A/00 remaining=2\n")) << status.out;

  // Each step undoes one of the steps above, so status returns to its empty values and lists no
  // fault.
  for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
           {"sim", "paper-out"},
           {"sim", "cover-close"},
           {"sim", "key", "start", "--release"},
           {"sim", "fault", "clear"},
       }) {
    ASSERT_EQ(Run(step).exitCode, 0) << step[1];
  }
  status = Run({"sim", "status"});
  EXPECT_TRUE(Contains(status.out, "sheets-in-feeder: 0\n")) << status.out;
  EXPECT_TRUE(Contains(status.out, "cover-open: no\n")) << status.out;
  EXPECT_TRUE(Contains(status.out, "held-keys: none\n")) << status.out;
  EXPECT_TRUE(Contains(status.out, "faults: 0\n")) << status.out;
}

// The STI and ASPI entries name the same simulated MX-5270A, the ASPI one with extra spaces after
// VEXOR.
TEST_F(Lumoctl, DevicesShowsBothServices) {
  const RunResult result = Run({"devices"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "sti: \"VEXOR MX-5270A USB\"")) << result.out;
  EXPECT_TRUE(Contains(result.out, "candidate=\"STI\\VEXOR MX-5270A USB\"")) << result.out;
  EXPECT_TRUE(Contains(result.out, "aspi: 0:0 \"VEXOR   MX-5270A")) << result.out;
}

TEST_F(Lumoctl, DeviceOptionChoosesTheTransport) {
  // An ASPI device name makes identify go over ASPI. A name for the MX-5290A matches no simulated
  // device, which here is an MX-5270A.
  RunResult result = Run({"--device", "ASPI\\VEXOR   MX-5270A", "identify"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "transport: ASPI\n")) << result.out;
  EXPECT_TRUE(Contains(result.out, "part-number: QT5-2093\n")) << result.out;

  result = Run({"--device", "STI\\VEXOR MX-5290A USB", "identify"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "No Devices Found.\n");
}

TEST_F(Lumoctl, ModuleVersionsAndInquiry) {
  RunResult result = Run({"module-versions"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "module 0: ")) << result.out;

  result = Run({"inquiry"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "product: MX-5270A\n")) << result.out;
  result = Run({"inquiry", "--vpd"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "base-resolution: 600 x 600 dpi\n")) << result.out;
}

// A scanner that answers no command at all is an error, not an empty
// identity in boot mode or an empty module list.
TEST_F(Lumoctl, AScannerThatAnswersNothingIsAnError) {
  // This sense fault matches any command with count -1, and the test relies on it lasting until
  // the clear below.
  ASSERT_EQ(Run({"sim", "fault", "sense", "4", "44", "0", "--match", "any", "--count", "-1"}).exitCode, 0);
  struct Case {
    std::vector<std::string> command;
    std::string error;
  };
  const Case cases[] = {
      {{"identify"}, "The scanner answered no identification command: Scanner hardware problem."},
      {{"module-versions"}, "Scanner hardware problem."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command.front());
    const RunResult result = Run(c.command);
    EXPECT_EQ(result.exitCode, 1) << result.out;
    EXPECT_TRUE(Contains(result.err, c.error)) << result.err;
    // These two checks catch output printed despite the error.
    EXPECT_FALSE(Contains(result.out, "boot-mode: yes")) << result.out;
    EXPECT_FALSE(Contains(result.out, "no module versions")) << result.out;
  }
  ASSERT_EQ(Run({"sim", "fault", "clear"}).exitCode, 0);
  const RunResult identify = Run({"identify"});
  EXPECT_EQ(identify.exitCode, 0) << identify.err;
  EXPECT_TRUE(Contains(identify.out, "boot-mode: no\n")) << identify.out;
}

// With --log, the progress of a command reaches the log file as well as
// stderr, also the lines that stderr leaves out to stay short.
TEST_F(Lumoctl, LogHoldsEveryProgressLine) {
  const std::string logFolder = (folder_ / "tmp").string();
  std::filesystem::create_directories(logFolder);
  // The value is copied because a later setenv may invalidate the pointer that getenv returned.
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before != nullptr ? before : "";
  ::setenv("TMPDIR", logFolder.c_str(), 1);
  const RunResult result =
      Run({"--log", "flash", "read", "0x10000000", "0x20000", "--out", (folder_ / "flash.bin").string()});
  // TMPDIR is restored before any ASSERT, so an early return cannot leave it redirected for later
  // tests.
  if (before != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::ifstream file(std::filesystem::path(logFolder) / "LumoTool.log");
  const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::size_t logged = 0;
  // Counts each 'Read Flash :' record, searching on from one past the previous hit.
  for (std::size_t at = log.find("Read Flash :"); at != std::string::npos; at = log.find("Read Flash :", at + 1)) {
    ++logged;
  }
  // 0x20000 bytes in 1024-byte chunks give 128 records, and the last chunk starts at 0x10000000 +
  // 0x20000 - 0x400 = 0x1001FC00.
  EXPECT_EQ(logged, 0x20000u / 1024u) << "one record per chunk";
  EXPECT_TRUE(Contains(log, "addres 0x1001fc00")) << "the last chunk";
  EXPECT_TRUE(Contains(result.err, "Read Flash :")) << result.err;
}

// lumoctl speaks the user's language, chosen from the locale as lumotool
// chooses it.
TEST_F(Lumoctl, TextsFollowTheUsersLanguage) {
  // The table is written as UTF-16 little-endian with a byte-order mark, low byte of each unit
  // first. lumoctl is expected to print the German text as UTF-8.
  const std::u16string table =
      u"1033=English\r\n1031=German\r\n\r\nEnglish=No Devices Found.\r\nGerman=Kein Ger\u00E4t gefunden.\r\n";
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : table) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  const auto locFile = folder_ / "Texts.LOC";
  std::ofstream(locFile, std::ios::binary) << bytes;
  // With the scanner unplugged, identify fails with the very text the table translates.
  ASSERT_EQ(Run({"sim", "unplug"}).exitCode, 0);

  struct Case {
    const char* locale;
    std::string text;
  };
  const Case cases[] = {{"de_DE.UTF-8", "Kein Ger\xC3\xA4t gefunden.\n"}, {"C", "No Devices Found.\n"}};
  // LC_ALL is copied before the loop overwrites it so that it can be restored afterwards, while
  // LUMO_LOC_FILE is simply unset.
  const char* savedAll = std::getenv("LC_ALL");
  const std::string saved = savedAll != nullptr ? savedAll : "";
  ::setenv("LUMO_LOC_FILE", locFile.c_str(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    ::setenv("LC_ALL", c.locale, 1);
    const RunResult result = Run({"identify"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, c.text);
  }
  ::unsetenv("LUMO_LOC_FILE");
  if (savedAll != nullptr) {
    ::setenv("LC_ALL", saved.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
}

}  // namespace
