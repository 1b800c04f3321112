/*
 * Drives the firmware loader end to end against a simulated scanner and checks both what it sent
 * and what ended up in flash. The fixture identifies the scanner in its main program and clears
 * the recorded commands. Load then starts a CFirmLoader on a file, feeds each window queue message
 * into a CFirmLoadProgress until that stops waiting for the end, and collects the loader's result
 * and failure. The helpers read recorded flash commands and the device's flash block by block
 * through the CLumoFlash map. Parameterised suites cover the lead block erase, files that do not
 * fit the flash and malformed lines.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FirmwareLoadFiles.h"
#include "FlashSimScanner.h"
#include "base/CMessageLong.h"
#include "base/CMessageString.h"
#include "firmware/CFirmLoadProgress.h"
#include "firmware/CFirmLoader.h"
#include "firmware/FirmLoadMessages.h"
#include "platform/Clock.h"
#include "scanner/CLumoFlash.h"
#include "support/TempDir.h"

namespace {

using firmtest::Pattern;
using firmtest::SRecordFile;
using flashtest::kErase;
using flashtest::kRead;
using flashtest::kWrite;

// What the window of a load would have seen.
struct LoadOutcome {
  // -1 matches neither the 1 of a finished load nor the 0 of a failed one, which are the values
  // the tests compare against.
  int result = -1;
  int writerResult = -1;
  std::string failureText;
  std::optional<CFirmLoader::Failure> failure;
  // Each range the progress reported, kept in the order it was reported.
  std::vector<std::int32_t> ranges;
  std::vector<std::string> loadingTexts;
  std::vector<std::string> compareTexts;
  // These are the totals as the progress held them after the end, not as the loader counted them.
  std::int64_t written = 0;
  std::int64_t compared = 0;
  // Counts the kEnded changes. The tests expect exactly one, so a second end message would show
  // here.
  int ends = 0;
  std::vector<std::string> counterTexts;  // "%d / %d" after each message
};

class FirmwareLoad : public ::testing::Test {
 protected:
  // A scanner identified with its main program running.
  void SetUp() override {
    // An ASSERT in SetUp stops the test before its body. The identify commands are cleared so that
    // tests which require no commands, or count them, see only the load's own commands.
    ASSERT_TRUE(scanner_.Connect(firmware::Scanner::kConnectIdentify));
    scanner_.Transport().ClearCommands();
  }

  LoadOutcome Load(const std::filesystem::path& file) {
    LoadOutcome outcome;
    CFirmLoader loader(scanner_);
    CFirmLoadProgress progress;
    // The progress is begun before the loader starts, so the loop below tests a begun progress
    // from its first pass.
    progress.Begin();
    loader.Start(file);
    while (progress.IsWaitingForEnd()) {
      const MessagePtr message = loader.WindowQueue().Get(true);
      // Apply names the single field the message changed, and only that field is copied. Each
      // vector therefore holds one entry per change, in arrival order.
      switch (progress.Apply(*message)) {
        case CFirmLoadProgress::Change::kRange:
          outcome.ranges.push_back(progress.Range());
          break;
        case CFirmLoadProgress::Change::kLoadingStatus:
          outcome.loadingTexts.push_back(progress.LoadingStatus());
          break;
        case CFirmLoadProgress::Change::kCompareStatus:
          outcome.compareTexts.push_back(progress.CompareStatus());
          break;
        case CFirmLoadProgress::Change::kEnded:
          ++outcome.ends;
          break;
        // Other changes, such as the written and compared counts, are read as totals after the
        // loop.
        default:
          break;
      }
    }
    // Join comes before any result is read. The empty queue check after it then catches any
    // message the loader posted after its end message.
    loader.Join();
    EXPECT_TRUE(loader.HasEnded());
    EXPECT_TRUE(loader.WindowQueue().IsEmpty()) << "messages after the end";
    outcome.result = loader.Result();
    outcome.writerResult = loader.WriterResult();
    outcome.failureText = loader.FailureText();
    outcome.failure = loader.LoaderFailure();
    outcome.written = progress.WriteTotal();
    outcome.compared = progress.CompareTotal();
    return outcome;
  }

  std::vector<flashtest::SentCommand> Flash() const { return scanner_.Transport().FlashCommands(); }
  // Returns erase addresses in the order they were sent, with duplicates kept, so a block erased
  // twice appears twice.
  std::vector<std::uint32_t> Erased() const {
    std::vector<std::uint32_t> addresses;
    for (const auto& command : Flash()) {
      if (command.Opcode() == kErase) {
        addresses.push_back(command.Address());
      }
    }
    return addresses;
  }
  std::size_t Count(std::uint8_t opcode) const {
    std::size_t count = 0;
    for (const auto& command : Flash()) {
      count += command.Opcode() == opcode ? 1 : 0;
    }
    return count;
  }
  // Reads the simulated device's flash directly, at the block's address and size from the map.
  std::vector<std::uint8_t> FlashBlock(int index) const {
    return device_.ReadFlash(map_.GetBlockAddress(index), map_.GetBlockSize(index));
  }
  std::map<int, std::vector<std::uint8_t>> AllBlocks() const {
    std::map<int, std::vector<std::uint8_t>> blocks;
    // Reads every block index of the map, from 0 to kBlockCount - 1, keyed by index for before and
    // after comparisons.
    for (int index = 0; index < CLumoFlash::kBlockCount; ++index) {
      blocks[index] = FlashBlock(index);
    }
    return blocks;
  }

  testsupport::TempDir dir_;
  // mutable so the const helpers can read flash through it.
  mutable sim::VirtualScanner device_;
  // Declared after device_, so device_ is built first. Members are constructed in declaration
  // order, and scanner_ is bound to device_.
  flashtest::SimFirmwareScanner scanner_{device_};
  CLumoFlash map_;
};

TEST_F(FirmwareLoad, WritesEveryTouchedBlockWholeAndNothingElse) {
  // Block 0 is filled whole and four bytes go at the start of block 2. Block 1 between them gets
  // no data.
  const auto block0 = Pattern(0x10000, 1);
  const std::vector<std::uint8_t> four = {0x12, 0x34, 0x56, 0x78};
  const auto file = SRecordFile().Data(0x10000000, block0).Data(0x10020000, four).Save(dir_ / "two.mot");
  const auto before = AllBlocks();
  const auto started = platform::Clock::Now();

  const LoadOutcome outcome = Load(file);

  EXPECT_EQ(outcome.result, 1) << outcome.failureText;
  EXPECT_EQ(outcome.writerResult, 1);
  // The file holds 0x10000 + 4 = 65540 bytes. Rounded up to a multiple of 8192 this is 9 × 8192 =
  // 73728. The second range, 131072, is the two whole 64 KB blocks.
  EXPECT_EQ(outcome.ranges, (std::vector<std::int32_t>{73728, 131072}));  // 65540 bytes rounded up to 8192, then W
  // Whole blocks are written, so the total is 0x20000 rather than the 65540 bytes of the file.
  EXPECT_EQ(outcome.written, 0x20000);
  EXPECT_EQ(outcome.compared, 0x20000);
  EXPECT_EQ(outcome.ends, 1);
  EXPECT_EQ(outcome.loadingTexts,
            (std::vector<std::string>{"Reading file...", "Waiting for the scanner's boot program...", "Writing data...",
                                      "Writing data...", "Write data completed."}));
  EXPECT_EQ(outcome.compareTexts, (std::vector<std::string>{"Compare data...", "Compare data completed."}));

  EXPECT_EQ(FlashBlock(0), block0);
  // Block 2 is erased whole, so only its first four bytes differ from 0xFF.
  std::vector<std::uint8_t> block2(0x10000, 0xFF);
  std::copy(four.begin(), four.end(), block2.begin());
  EXPECT_EQ(FlashBlock(2), block2);
  const auto after = AllBlocks();
  // Every other block, block 1 included, must still match the snapshot taken before the load.
  for (int index = 0; index < CLumoFlash::kBlockCount; ++index) {
    if (index != 0 && index != 2) {
      EXPECT_EQ(after.at(index), before.at(index)) << "block " << index << " was touched";
    }
  }

  // The fewest flash commands for two 64 KB blocks: one erase each and one
  // 1024-byte command per KB, written then read.
  EXPECT_EQ(Erased(), (std::vector<std::uint32_t>{0x10000000, 0x10020000}));
  // 128 = 2 blocks × 64 KB / 1024 bytes per command.
  EXPECT_EQ(Count(kWrite), 128u);
  EXPECT_EQ(Count(kRead), 128u);
  // 258 = 2 erases + 128 writes + 128 reads.
  EXPECT_EQ(Flash().size(), 258u);
  // Besides the flash: EnterBootMode, then TEST UNIT READY when the scanner
  // is opened again and the INQUIRY that finds it in its boot program.
  EXPECT_EQ(scanner_.Transport().Commands().size(), 261u);
  // Erases are skipped here; each write and each read carries exactly 1024 bytes.
  for (const auto& command : Flash()) {
    if (command.Opcode() != kErase) {
      EXPECT_EQ(command.length, 1024u);
    }
  }
  // The 4 s restart delay and the writer's 2 s before it reports the end.
  EXPECT_GE(platform::Clock::Now() - started, 6000u);
}

TEST_F(FirmwareLoad, EntersTheBootProgramBeforeReopeningTheScanner) {
  const auto file = SRecordFile().Data(0x10030000, Pattern(16, 2)).Save(dir_ / "small.mot");
  ASSERT_EQ(Load(file).result, 1);
  const auto commands = scanner_.Transport().Commands();
  // Both indexes start at the size, so a command that is never found leaves its index there. If
  // neither is found, the EXPECT_LT below fails.
  std::size_t enterBoot = commands.size();
  std::size_t firstErase = commands.size();
  for (std::size_t index = 0; index < commands.size(); ++index) {
    // Opcode 0xFF with 0x65 in the third CDB byte is how these tests recognise EnterBootMode.
    if (commands[index].Opcode() == 0xFF && commands[index].cdb[2] == 0x65) {
      enterBoot = std::min(enterBoot, index);
    }
    if (commands[index].Opcode() == kErase) {
      firstErase = std::min(firstErase, index);
    }
  }
  EXPECT_LT(enterBoot, firstErase);
  // The reconnect after the switch asked for the boot program.
  EXPECT_EQ(scanner_.LastConnectFlags(), firmware::Scanner::kConnectBootProgram);
  EXPECT_TRUE(scanner_.IsBootMode());
}

TEST_F(FirmwareLoad, AScannerAlreadyInBootModeIsNotSentIntoIt) {
  // The device is put into its boot program, waited for and identified again, so the load starts
  // from a scanner already in boot mode. The commands of this setup are then cleared.
  vendor::EnterBootMode(scanner_.Device());
  ASSERT_TRUE(flashtest::WaitOnline(device_));
  ASSERT_TRUE(scanner_.Connect(firmware::Scanner::kConnectIdentify));
  ASSERT_TRUE(scanner_.IsBootMode());
  scanner_.Transport().ClearCommands();

  const auto file = SRecordFile().Data(0x10080000, Pattern(100, 3)).Save(dir_ / "boot.mot");
  ASSERT_EQ(Load(file).result, 1);
  for (const auto& command : scanner_.Transport().Commands()) {
    EXPECT_FALSE(command.Opcode() == 0xFF && command.cdb[2] == 0x65) << "EnterBootMode sent";
  }
  // Identified in the boot program: no lead block erase before the writing.
  EXPECT_EQ(Erased(), (std::vector<std::uint32_t>{0x10080000}));
}

struct LeadCase {
  const char* name;
  std::uint32_t dataAddress;
  // The erase addresses, in the order expected.
  std::vector<std::uint32_t> erased;
};

class FirmwareLoadLead : public FirmwareLoad, public ::testing::WithParamInterface<LeadCase> {};

// A scanner identified with its main program has the lead block erased
// first; the test counts the first address after the lead block as inside.
TEST_P(FirmwareLoadLead, ErasesTheLeadBlockBeforeAnythingElse) {
  // Puts data in block 1 plus one parameterised address, so a lead erase, when it happens, shows
  // as an erase ahead of block 1's.
  const auto file = SRecordFile()
                        .Data(0x10010000, Pattern(64, 4))
                        .Data(GetParam().dataAddress, Pattern(64, 5))
                        .Save(dir_ / "lead.mot");
  ASSERT_EQ(Load(file).result, 1);
  EXPECT_EQ(Erased(), GetParam().erased);
}

// In Block7 and Block8 the data's block is erased first, then block 1, then that block again in
// address order. Block9 lies past the lead area, so only the two erases in address order happen.
INSTANTIATE_TEST_SUITE_P(Blocks, FirmwareLoadLead,
                         ::testing::Values(LeadCase{"Block7", 0x10070100, {0x10070000, 0x10010000, 0x10070000}},
                                           LeadCase{"Block8", 0x10080000, {0x10080000, 0x10010000, 0x10080000}},
                                           LeadCase{"Block9", 0x10090000, {0x10010000, 0x10090000}}),
                         [](const auto& param) { return std::string(param.param.name); });

struct MisfitCase {
  const char* name;
  // records is the file to save; text is the exact failure text expected.
  SRecordFile records;
  std::string text;
};

class FirmwareLoadMisfit : public FirmwareLoad, public ::testing::WithParamInterface<MisfitCase> {};

// A file that does not fit the flash is refused before the scanner is sent
// anything: no boot program, no erase, no write.
TEST_P(FirmwareLoadMisfit, IsRefusedBeforeTheFirstCommand) {
  const auto file = GetParam().records.Save(dir_ / "misfit.mot");
  const LoadOutcome outcome = Load(file);
  EXPECT_EQ(outcome.result, 0);
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(outcome.failureText, GetParam().text);
  EXPECT_EQ(outcome.ends, 1);
  EXPECT_TRUE(scanner_.Transport().Commands().empty()) << "the file is checked before the first command";
  EXPECT_TRUE(Flash().empty());
  EXPECT_FALSE(scanner_.IsBootMode());
  // The device stays in its main program, so no EnterBootMode reached it.
  EXPECT_EQ(device_.GetStatus().program, sim::Program::Main);
}

// OutsideTheMap lies wholly outside the flash. HalfInsideHalfOutside has a 64 KB record that fits
// at 0x10100000 and one at 0x10110000 that does not, and the text names that first address
// outside. NoData is a blank line and an S5 line, with no data record at all.
INSTANTIATE_TEST_SUITE_P(
    Files, FirmwareLoadMisfit,
    ::testing::Values(MisfitCase{"OutsideTheMap", SRecordFile().Data(0x07000000, Pattern(0x400, 1)),
                                 "The file holds data at 07000000h, outside the scanner's flash."},
                      MisfitCase{
                          "HalfInsideHalfOutside",
                          SRecordFile().Data(0x10100000, Pattern(0x10000, 2)).Data(0x10110000, Pattern(0x100, 3)),
                          "The file holds data at 10110000h, outside the scanner's flash."},
                      MisfitCase{"NoData", SRecordFile().Raw("").Raw("S5030002FA"),
                                 "The file holds no data for the scanner's flash."}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(FirmwareLoad, ARecordAcrossTwoBlocksLandsInBoth) {
  const auto bytes = Pattern(64, 6);
  // The 64 bytes from 0x1003FFE0 end at 0x10040020, so 32 bytes fall in block 3 and 32 in block 4.
  const auto file = SRecordFile().Data(0x1003FFE0, bytes, 64).Save(dir_ / "span.mot");
  ASSERT_EQ(Load(file).result, 1);
  EXPECT_EQ(Erased(), (std::vector<std::uint32_t>{0x10030000, 0x10040000}));
  EXPECT_EQ(device_.ReadFlash(0x1003FFE0, 64), bytes);
  // The four bytes just past the record read 0xFF, because block 4 was erased whole and only its
  // first 0x20 bytes were written.
  EXPECT_EQ(device_.ReadFlash(0x10040020, 4), (std::vector<std::uint8_t>(4, 0xFF)));
}

TEST_F(FirmwareLoad, ABlockThatReadsBackDifferentlyStopsTheComparison) {
  const auto file =
      SRecordFile().Data(0x10000000, Pattern(0x10000, 7)).Data(0x10020000, Pattern(0x10000, 8)).Save(dir_ / "c.mot");
  // A stuck bit in the third KB of block 2, where the file wants it 0.
  const auto block2 = Pattern(0x10000, 8);
  // 0x10020800 is offset 2048 in block 2, the start of its third KB. The loop moves to the first
  // byte whose bit 7 the file wants 0, so the bit error there makes it read back differently.
  std::uint32_t address = 0x10020800;
  while ((block2[address - 0x10020000] & 0x80) != 0) {
    ++address;
  }
  device_.AddFlashBitError(address, 0x80);

  const LoadOutcome outcome = Load(file);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.writerResult, 0);
  EXPECT_EQ(outcome.failureText, "Data Compare Error");
  // Both results are 0 and the text names the compare error, yet failure stays empty, unlike the
  // refusals made before any command.
  EXPECT_FALSE(outcome.failure);
  EXPECT_EQ(outcome.written, 0x20000) << "every block is written before the comparison";
  // Block 0 compares whole, then block 2's first two KB. The third KB holds the error and is not
  // counted.
  EXPECT_EQ(outcome.compared, 0x10000 + 2 * 1024);
  // 64 reads for block 0 and 3 for block 2, the last of them the read that differs.
  EXPECT_EQ(Count(kRead), 64u + 3u) << "no read after the chunk that differs";
  EXPECT_EQ(outcome.ends, 1);
}

struct BadFileCase {
  const char* name;
  std::string line;
  std::string reason;  // part of the operator's text
};

class FirmwareLoadBadFile : public FirmwareLoad, public ::testing::WithParamInterface<BadFileCase> {};

// A bad line anywhere in the file ends the load before any erase or write,
// naming the line.
TEST_P(FirmwareLoadBadFile, EndsBeforeAnythingIsWritten) {
  SRecordFile records;
  // The bad line sits between two good data records, so the whole file must be checked before
  // anything is sent, not only up to the first data.
  records.Data(0x10000000, Pattern(256, 9)).Raw(GetParam().line);
  // Taken straight after Raw, this is the number of the bad line.
  const int badLine = records.LastLineNumber();
  records.Data(0x10010000, Pattern(256, 10));
  const auto file = records.Save(dir_ / "bad.mot");

  const LoadOutcome outcome = Load(file);
  EXPECT_EQ(outcome.result, 0);
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(outcome.failure->title, "Pellivan");
  // endWithOk is false here, while the reopen failure below expects true.
  EXPECT_FALSE(outcome.failure->endWithOk);
  EXPECT_NE(outcome.failureText.find("Failure Loading"), std::string::npos);
  EXPECT_NE(outcome.failureText.find("bad.mot"), std::string::npos) << outcome.failureText;
  EXPECT_NE(outcome.failureText.find("line " + std::to_string(badLine)), std::string::npos) << outcome.failureText;
  EXPECT_NE(outcome.failureText.find(GetParam().reason), std::string::npos) << outcome.failureText;
  EXPECT_EQ(outcome.ends, 1);
  EXPECT_TRUE(scanner_.Transport().Commands().empty()) << "the file is checked before the first command";
  EXPECT_FALSE(scanner_.IsBootMode());
  EXPECT_EQ(device_.GetStatus().program, sim::Program::Main);
}

// Each line is a single S3 record spoiled in one way. The case's reason word must appear in the
// failure text.
INSTANTIATE_TEST_SUITE_P(Lines, FirmwareLoadBadFile,
                         ::testing::Values(BadFileCase{"Checksum", "S30910020000010203049B", "checksum"},
                                           BadFileCase{"DataCharacter", "S3091002000001020G04DC", "data"},
                                           BadFileCase{"OddData", "S309100200000102030DC", "odd"},
                                           BadFileCase{"AddressCharacter", "S3091002X000010203049B", "address"}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(FirmwareLoad, AFileThatCannotBeOpenedShowsFailureLoading) {
  // Nothing is created at this path in the temp dir.
  const LoadOutcome outcome = Load(dir_ / "missing.mot");
  EXPECT_EQ(outcome.result, 0);
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(outcome.failure->text, "Failure Loading");
  EXPECT_EQ(outcome.failure->title, "Pellivan");
  // The load stops after its first status and reports no range.
  EXPECT_EQ(outcome.loadingTexts, (std::vector<std::string>{"Reading file..."}));
  EXPECT_TRUE(outcome.ranges.empty());
  EXPECT_EQ(outcome.ends, 1);
  EXPECT_TRUE(scanner_.Transport().Commands().empty()) << "the scanner is left as it was";
  EXPECT_FALSE(scanner_.IsBootMode());
  EXPECT_EQ(device_.GetStatus().program, sim::Program::Main);
}

TEST_F(FirmwareLoad, AScannerWithoutFlashMapIsNotWritten) {
  // The scanner is left with no flash map before the load.
  scanner_.DropFlashMap();
  const auto file = SRecordFile().Data(0x10000000, Pattern(64, 11)).Save(dir_ / "nomap.mot");
  const LoadOutcome outcome = Load(file);
  EXPECT_EQ(outcome.result, 0);
  ASSERT_TRUE(outcome.failure);
  EXPECT_NE(outcome.failureText.find("no flash data"), std::string::npos);
  EXPECT_EQ(outcome.ends, 1);
  EXPECT_TRUE(scanner_.Transport().Commands().empty());
  // The one connect is SetUp's, so the load did not reopen the scanner.
  EXPECT_EQ(scanner_.Connects(), 1) << "not reopened";
}

TEST_F(FirmwareLoad, AScannerThatCannotBeReopenedIsNotWritten) {
  const auto file = SRecordFile().Data(0x10000000, Pattern(64, 13)).Save(dir_ / "gone.mot");
  // Every connect is refused, so the reopen into the boot program fails.
  scanner_.RefuseConnect(true);
  const LoadOutcome outcome = Load(file);
  EXPECT_EQ(outcome.result, 0);
  ASSERT_TRUE(outcome.failure);
  // endWithOk is true here, unlike the bad file cases.
  EXPECT_TRUE(outcome.failure->endWithOk);
  EXPECT_EQ(outcome.failureText, "The scanner could not be opened in its boot program.");
  EXPECT_EQ(outcome.ends, 1);
  EXPECT_TRUE(Flash().empty());
}

TEST_F(FirmwareLoad, UnpluggingMidLoadEndsItAndASecondLoadSucceeds) {
  const auto bytes = Pattern(0x20000, 12);
  const auto file = SRecordFile().Data(0x10000000, bytes).Save(dir_ / "unplug.mot");
  int writes = 0;
  // The hook runs before each command is sent and counts write commands in writes. The device is
  // therefore unplugged just before the 20th write, and that write fails.
  scanner_.Transport().SetBeforeCommand([&](const flashtest::SentCommand& command, std::size_t) {
    if (command.Opcode() == kWrite && ++writes == 20) {
      device_.Unplug();
    }
  });
  const LoadOutcome first = Load(file);
  EXPECT_EQ(first.result, 0);
  EXPECT_EQ(first.failureText, "Scanner is not connected.");
  // 19 writes of 1024 bytes completed before the unplug, and nothing was compared.
  EXPECT_EQ(first.written, 19 * 1024);
  EXPECT_EQ(first.compared, 0);
  EXPECT_EQ(first.ends, 1);

  // The hook is cleared so the second load is not unplugged too. WaitOnline waits until the device
  // answers again.
  scanner_.Transport().SetBeforeCommand({});
  device_.Plug();
  ASSERT_TRUE(flashtest::WaitOnline(device_));
  const LoadOutcome second = Load(file);
  EXPECT_EQ(second.result, 1) << second.failureText;
  // The whole 128 KB is in flash after the second load.
  EXPECT_EQ(device_.ReadFlash(0x10000000, bytes.size()), bytes);
}

}  // namespace
