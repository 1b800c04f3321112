/*
 * Tests WriteAdjustDataToScanner, which writes an adjust data file into flash from
 * kAdjustDataAddress over a simulated transport. The fixture sends status messages to its own
 * queue for each test, writes files into a temp dir, can put the scanner into its boot program
 * first, and reads back recorded flash commands by opcode and the status texts. The tests check
 * the blocks erased for several sizes and that the mode switch is sent only when bootMode is
 * false. They also check that unusable files fail before any command, and that compare and command
 * failures reach the caller as CCmdError.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "FlashSimScanner.h"
#include "base/CMessageQueue.h"
#include "base/CMessageString.h"
#include "base/ShowStatus.h"
#include "platform/Clock.h"
#include "scanner/AdjustData.h"
#include "scanner/CLumoFlash.h"
#include "support/TempDir.h"

namespace {

using flashtest::kErase;
using flashtest::kRead;
using flashtest::kWrite;

// Produces deterministic bytes. The seed is spread by a multiply, then each byte is bits 16 to 23
// of a linear congruential step. Equal length and seed give equal bytes, so a test can regenerate
// what it wrote.
std::vector<std::uint8_t> Pattern(std::size_t length, unsigned seed) {
  std::vector<std::uint8_t> bytes(length);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  return bytes;
}

class AdjustDataWrite : public ::testing::Test {
 protected:
  // The status queue is set for each test and reset to null in TearDown, so nothing is posted to
  // progress_ after the fixture is destroyed.
  void SetUp() override { SetProgressQueue(&progress_); }
  void TearDown() override { SetProgressQueue(nullptr); }

  std::filesystem::path File(const std::vector<std::uint8_t>& bytes, const std::string& name = "Dokotai.dat") {
    const auto path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Switches the virtual scanner into its boot program, as a caller that
  // already did so would have.
  void BootProgram() {
    // Switches, waits the switch delay and clears the commands, so the tests count only the
    // write's own commands.
    vendor::ChangeBootMode(transport_);
    platform::Clock::Sleep(std::chrono::milliseconds(kChangeBootModeWaitMs));
    transport_.ClearCommands();
  }

  void Write(const std::filesystem::path& path, bool bootMode = true) {
    WriteAdjustDataToScanner(transport_, bootMode, &map_, path);
  }

  std::vector<std::string> Statuses() {
    std::vector<std::string> texts;
    // Drains the queue without waiting, taking every message on it as a CMessageString. A call
    // also empties the queue, which is how earlier statuses are dropped.
    while (auto message = progress_.Get(false)) {
      texts.push_back(static_cast<const CMessageString&>(*message).GetText());
    }
    return texts;
  }

  std::vector<std::uint32_t> Addresses(std::uint8_t opcode) const {
    std::vector<std::uint32_t> addresses;
    for (const auto& command : transport_.FlashCommands()) {
      if (command.Opcode() == opcode) {
        addresses.push_back(command.Address());
      }
    }
    return addresses;
  }

  std::size_t CountOf(std::uint8_t opcode) const { return Addresses(opcode).size(); }

  testsupport::TempDir dir_;
  CMessageQueue progress_;
  sim::VirtualScanner scanner_;
  flashtest::SimTransport transport_{scanner_};
  CLumoFlash map_;
};

struct SizeCase {
  std::size_t fileSize;
  std::vector<std::uint32_t> erased;  // one erase-write-read-compare cycle each
  std::size_t commandsPerDirection;   // flash write commands = flash read commands
};

class AdjustDataSizes : public AdjustDataWrite, public ::testing::WithParamInterface<SizeCase> {};

// The file lands byte for byte at 0x10080000; the block where it ends is
// erased whole; the blocks behind it keep what they held.
TEST_P(AdjustDataSizes, WritesTheFileIntoTheAreaAndLeavesTheRestAlone) {
  const SizeCase& size = GetParam();
  BootProgram();
  // The whole area is first filled with a known pattern, so bytes the write leaves alone can be
  // told apart from erased 0xFF.
  const auto before = Pattern(kAdjustDataAreaSize, 1);
  Write(File(before, "before.dat"));
  transport_.ClearCommands();
  // Discards the statuses of that first write.
  Statuses();

  const auto file = Pattern(size.fileSize, 2);
  Write(File(file));

  EXPECT_EQ(Addresses(kErase), size.erased);
  EXPECT_EQ(CountOf(kWrite), size.commandsPerDirection);
  EXPECT_EQ(CountOf(kRead), size.commandsPerDirection);

  const auto flash = scanner_.ReadFlash(kAdjustDataAddress, kAdjustDataAreaSize);
  // A file longer than the area is written only up to the area's size.
  const std::size_t written = std::min<std::size_t>(size.fileSize, kAdjustDataAreaSize);
  std::size_t lastBlockEnd = kAdjustDataAddress;
  // Blocks 8 to 18 are the area's eleven blocks, and the last one starting before the written end
  // sets lastBlockEnd. For 0x10001 bytes, 0x10080000 and 0x10090000 qualify, so lastBlockEnd is
  // 0x100A0000 and erasedEnd is 0x20000.
  for (int index = 8; index <= 18; ++index) {
    if (map_.GetBlockAddress(index) < kAdjustDataAddress + written) {
      lastBlockEnd = map_.GetBlockAddress(index) + map_.GetBlockSize(index);
    }
  }
  const std::size_t erasedEnd = lastBlockEnd - kAdjustDataAddress;
  for (std::size_t offset = 0; offset < flash.size(); ++offset) {
    // Written bytes must match the file, the rest of the erased blocks must read 0xFF, and
    // everything after must hold the first pattern.
    const std::uint8_t expected = offset < written ? file[offset] : offset < erasedEnd ? 0xFF : before[offset];
    ASSERT_EQ(flash[offset], expected) << "at 0x" << std::hex << kAdjustDataAddress + offset;
  }
}

std::vector<std::uint32_t> AreaBlocks() {
  return {0x10080000, 0x10090000, 0x100A0000, 0x100B0000, 0x100C0000, 0x100D0000,
          0x100E0000, 0x100F0000, 0x100F8000, 0x100FA000, 0x100FC000};
}

// Commands move 1024 bytes each. 100 bytes need 1 command; 0x10001 bytes need 64 + 1 = 65 over two
// blocks; 0x80000 bytes need 512 over all eleven blocks. 0x80001 gives the same erases and counts
// as 0x80000.
INSTANTIATE_TEST_SUITE_P(Sizes, AdjustDataSizes,
                         ::testing::Values(SizeCase{100, {0x10080000}, 1},
                                           SizeCase{0x10001, {0x10080000, 0x10090000}, 65},
                                           SizeCase{0x80000, AreaBlocks(), 512}, SizeCase{0x80001, AreaBlocks(), 512}),
                         [](const auto& param) { return "Bytes" + std::to_string(param.param.fileSize); });

TEST_F(AdjustDataWrite, AScannerInItsMainProgramIsSwitchedFirst) {
  const auto started = platform::Clock::Now();
  Write(File(Pattern(100, 3)), false);

  const auto commands = transport_.Commands();
  ASSERT_FALSE(commands.empty());
  // With bootMode false, the first command is the switch: a 10 byte CDB beginning 0xFF with 0x66
  // in its third byte.
  EXPECT_EQ(commands[0].cdb, (std::vector<std::uint8_t>{0xFF, 0, 0x66, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(commands[1].Opcode(), 0x00) << "TEST UNIT READY after the switch";
  // 2000 ms after the switch, 500 ms before the read-back.
  EXPECT_GE(platform::Clock::Now() - started, 2500u);
  // Each counter reads 0/100 when its step begins.
  EXPECT_EQ(Statuses(),
            (std::vector<std::string>{"Change Boot Mode...", "Touch Scanner...", "Write Flash ...",
                                      "Write Flash :addres 0x10080000 , write 0/100[byte]", "Read Flash ...",
                                      "Read Flash :addres 0x10080000 , read 0/100[byte]", "Compare data..."}));
  EXPECT_EQ(scanner_.ReadFlash(kAdjustDataAddress, 100), Pattern(100, 3));
}

TEST_F(AdjustDataWrite, AScannerInBootModeIsNotSwitched) {
  BootProgram();
  const auto started = platform::Clock::Now();
  Write(File(Pattern(100, 3)), true);
  for (const auto& command : transport_.Commands()) {
    EXPECT_NE(command.Opcode(), 0xFF);
  }
  // There is no switch, so none of the 2000 ms wait is spent.
  EXPECT_LT(platform::Clock::Now() - started, 2000u);
  EXPECT_EQ(Statuses().front(), "Touch Scanner...");
}

// A file that cannot be used is refused before the scanner is sent anything:
// a scanner in its main program stays there.
TEST_F(AdjustDataWrite, FailuresBeforeTheScannerIsTouched) {
  struct Case {
    std::string name;
    std::filesystem::path path;
    bool withMap;
    std::string text;
  };
  // All cases use bootMode false, so the check below also shows that the scanner was never
  // switched.
  const Case cases[] = {
      {"empty file", File({}, "empty.dat"), true, "no memory"},
      {"missing file", dir_ / "missing.dat", true, "No such file or directory"},
      {"folder", dir_.Path(), true, "Is a directory"},
      {"no flash map", File(Pattern(10, 4), "ten.dat"), false, "no flash data"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    transport_.ClearCommands();
    try {
      // The no flash map case passes a null map.
      WriteAdjustDataToScanner(transport_, false, test.withMap ? &map_ : nullptr, test.path);
      ADD_FAILURE() << "no error";
    } catch (const CCmdError& error) {
      EXPECT_EQ(error.GetErrorText(), test.text);
    }
    EXPECT_TRUE(transport_.Commands().empty());
    EXPECT_EQ(scanner_.GetStatus().program, sim::Program::Main);
  }
}

TEST_F(AdjustDataWrite, FilesThatAreNotRegularFilesAreRefusedAtOnce) {
  BootProgram();
  const auto fifo = dir_ / "adjust.dat";
  // A FIFO and /dev/zero both exist but are not regular files. Each must be refused by its type
  // before any flash command is sent.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::filesystem::path& path : {fifo, std::filesystem::path("/dev/zero")}) {
    SCOPED_TRACE(path.string());
    transport_.ClearCommands();
    try {
      WriteAdjustDataToScanner(transport_, true, &map_, path);
      ADD_FAILURE() << "no error";
    } catch (const CCmdError& error) {
      EXPECT_EQ(error.GetErrorText(), "not a regular file");
    }
    EXPECT_TRUE(transport_.FlashCommands().empty());
  }
}

TEST_F(AdjustDataWrite, ABlockThatReadsBackDifferentlyStopsTheWrite) {
  BootProgram();
  const auto before = Pattern(kAdjustDataAreaSize, 5);
  Write(File(before, "before.dat"));
  transport_.ClearCommands();

  scanner_.AddFlashBitError(0x10090010, 0x01);
  auto file = Pattern(0x30000, 6);
  // Offset 0x10010 in the file lands at 0x10090010, the faulty cell, so block 9 reads back
  // differently.
  file[0x10010] &= 0xFE;  // a 0 where the cell is stuck at 1
  try {
    Write(File(file));
    ADD_FAILURE() << "no error";
  } catch (const CCmdError& error) {
    EXPECT_EQ(error.GetErrorText(), "adjust data file doesn't correspond with read data");
  }
  // Only blocks 8 and 9 are erased. The write stops after block 9's comparison, block 8 keeps the
  // file, and block 10 still holds the first pattern.
  EXPECT_EQ(Addresses(kErase), (std::vector<std::uint32_t>{0x10080000, 0x10090000}));
  EXPECT_EQ(scanner_.ReadFlash(0x10080000, 0x10000), std::vector<std::uint8_t>(file.begin(), file.begin() + 0x10000));
  EXPECT_EQ(scanner_.ReadFlash(0x100A0000, 0x10000),
            std::vector<std::uint8_t>(before.begin() + 0x20000, before.begin() + 0x30000));
}

TEST_F(AdjustDataWrite, AFailedCommandReachesTheCaller) {
  BootProgram();
  // The next command with opcode 0x2D fails with a hardware error sense. The CCmdError reaches the
  // test, and no read-back follows.
  scanner_.FailNextCommand(sim::sense::kHardwareError, sim::CommandMatch{0x2D, std::nullopt});
  EXPECT_THROW(Write(File(Pattern(3000, 7))), CCmdError);
  EXPECT_EQ(CountOf(kRead), 0u);
}

}  // namespace
