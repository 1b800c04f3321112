// lumoctl's firmware, flash and adjust data commands, run as a program
// against a virtual scanner kept in a state file between runs. Files are
// made by srec_cat, and the flash is read back through lumoctl.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "LumoctlRunner.h"
#include "firmware/FirmwareLoadFiles.h"
#include "firmware/FirmwareLoadSrecCat.h"
#include "scanner/CLumoFlash.h"
#include "support/TempDir.h"

namespace {

using clitest::Contains;

using firmtest::Hex;
using firmtest::Pattern;

// exitCode stays -1 unless a run sets it.
struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// The flash banks of the scanner: flash read keeps within one bank.
struct Bank {
  std::uint32_t address;
  std::uint32_t size;
};
// flash read must keep within one of these two ranges; together they are the 0x110000 + 0x40000
// bytes that `flash backup --all` reports.
constexpr Bank kBanks[] = {{0x10000000, 0x110000}, {0x40000000, 0x40000}};

// Each Lumoctl call is a separate process, and all calls in a test share one profile and one state
// file in dir_; stdout and stderr go to files numbered by runs_, so no run reads another run's
// output.
class FirmwareLumoctl : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(clitest::LumoctlPath())) << clitest::LumoctlPath(); }

  // The scanner's restarts take real time (the load waits 4 s for
  // them, 3 s of which the virtual scanner takes), so the runs go at a tenth of real time rather than at none.
  Outcome Lumoctl(std::vector<std::string> arguments) {
    std::vector<std::string> all{"--profile", (dir_ / "profile").string(), "--virtual=" + (dir_ / "state").string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto out = dir_ / ("out" + std::to_string(++runs_));
    const auto err = dir_ / ("err" + std::to_string(runs_));
    Outcome run;
    // The time scale reaches lumoctl through its environment, at 0.1 as the comment above
    // explains.
    run.exitCode = firmtest::RunProgram(clitest::LumoctlPath().string(), all, out, err, {"LUMO_TIME_SCALE=0.1"});
    run.out = firmtest::ReadText(out);
    run.err = firmtest::ReadText(err);
    return run;
  }

  std::vector<std::uint8_t> ReadFlash(std::uint32_t address, std::uint32_t length) {
    // A fresh file name for each read means a failed read can never hand back bytes from an
    // earlier read.
    const auto file = dir_ / ("flash" + std::to_string(++reads_) + ".bin");
    const Outcome run = Lumoctl({"flash", "read", Hex(address), Hex(length), "--out", file.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return firmtest::ReadBytes(file);
  }

  // Both banks of the flash, as one map from address to bytes per bank.
  std::vector<std::vector<std::uint8_t>> ReadAllFlash() {
    std::vector<std::vector<std::uint8_t>> banks;
    for (const Bank& bank : kBanks) {
      banks.push_back(ReadFlash(bank.address, bank.size));
    }
    return banks;
  }

  // Finds the bank that holds all of [address, address + length) and was read back whole, and
  // returns those bytes; for example 0x40002000 with length 0x1000 is bytes 0x2000 to 0x2FFF of
  // the second bank. Anything else gives an empty vector, which the callers' size checks catch.
  static std::vector<std::uint8_t> Slice(const std::vector<std::vector<std::uint8_t>>& banks, std::uint32_t address,
                                         std::uint32_t length) {
    for (std::size_t index = 0; index < std::size(kBanks); ++index) {
      const Bank& bank = kBanks[index];
      // address is checked against bank.address before the subtraction, so the subtraction never
      // wraps.
      if (address >= bank.address && address - bank.address + length <= bank.size && banks[index].size() == bank.size) {
        const auto begin = banks[index].begin() + (address - bank.address);
        return {begin, begin + length};
      }
    }
    return {};
  }

  testsupport::TempDir dir_;
  int runs_ = 0;
  int reads_ = 0;
  // map_ supplies each block's address and size, the same table the loops below walk.
  CLumoFlash map_;
};

TEST_F(FirmwareLumoctl, LoadWritesWhatSrecCatReadsInTheFileAndOnlyTheBlocksItTouches) {
  firmtest::SrecCatFiles srecCat(dir_.Path());
  if (!srecCat.Available()) {
    GTEST_SKIP() << "srec_cat is not installed";
  }
  // The pieces and the list of blocks they touch both come from firmtest, so the "7 blocks"
  // checked below follow from that pair.
  const auto file = srecCat.MixedFile(firmtest::CrossCheckPieces(), "firmware");
  ASSERT_FALSE(file.empty()) << firmtest::ReadText(srecCat.Log());
  const auto before = ReadAllFlash();

  const auto touched = firmtest::CrossCheckBlocks();
  std::uint32_t blockBytes = 0;
  for (int index : touched) {
    // The expected byte total counts every touched block whole, because the load erases and
    // rewrites whole blocks.
    blockBytes += map_.GetBlockSize(index);
  }
  const std::string total = std::to_string(blockBytes);

  const Outcome load = Lumoctl({"firmware", "load", file.string()});
  ASSERT_EQ(load.exitCode, 0) << load.err;
  EXPECT_TRUE(Contains(load.out, "firmware load: 7 blocks, " + total + " bytes written and compared")) << load.out;
  EXPECT_TRUE(Contains(load.err, "Reading file...\n")) << load.err;
  EXPECT_TRUE(Contains(load.err, "write " + total + " / " + total + "\n")) << load.err;
  EXPECT_TRUE(Contains(load.err, "Compare data completed.\n")) << load.err;

  const auto after = ReadAllFlash();
  for (int index = 0; index < CLumoFlash::kBlockCount; ++index) {
    SCOPED_TRACE("block " + std::to_string(index));
    const std::uint32_t low = map_.GetBlockAddress(index);
    const std::uint32_t size = map_.GetBlockSize(index);
    const auto flash = Slice(after, low, size);
    ASSERT_EQ(flash.size(), size);
    if (std::ranges::find(touched, index) == touched.end()) {
      EXPECT_TRUE(flash == Slice(before, low, size)) << "an untouched block changed";
    } else {
      // A touched block must equal srec_cat's image of the file over exactly that block's range,
      // including the bytes the file does not cover.
      EXPECT_TRUE(flash == srecCat.Image(file, low, low + size)) << "differs from srec_cat's image";
    }
  }

  const Outcome verify = Lumoctl({"firmware", "verify", file.string()});
  EXPECT_EQ(verify.exitCode, 0) << verify.err;
  EXPECT_TRUE(Contains(verify.out, "firmware verify: 7 blocks, " + total + " bytes match")) << verify.out;
}

TEST_F(FirmwareLumoctl, ABadChecksumWritesNothingAndNamesTheLine) {
  firmtest::SRecordFile records;
  // The valid data record comes first and the record failing its checksum last, so an empty flash
  // diff shows the file is checked in full before anything is written.
  records.Data(0x10000000, Pattern(0x400, 1)).Raw("S3091002000001020304FF");
  const int badLine = records.LastLineNumber();
  const auto file = records.Save(dir_ / "bad.mot");
  const auto before = ReadFlash(0x10000000, 0x30000);

  const Outcome load = Lumoctl({"firmware", "load", file.string()});
  EXPECT_EQ(load.exitCode, 1);
  // The message names the file by its base name and the 1-based line that LastLineNumber reported.
  EXPECT_TRUE(Contains(load.err, "Failure Loading\nbad.mot, line " + std::to_string(badLine) + ": ")) << load.err;
  EXPECT_TRUE(Contains(load.err, "checksum")) << load.err;
  EXPECT_EQ(load.out, "");
  EXPECT_TRUE(ReadFlash(0x10000000, 0x30000) == before);

  const Outcome missing = Lumoctl({"firmware", "load", (dir_ / "missing.mot").string()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(Contains(missing.err, "Failure Loading\n")) << missing.err;
}

// Every file is read and checked before the scanner is sent anything: a
// refused file leaves it running its main program.
TEST_F(FirmwareLumoctl, RefusedFilesLeaveTheScannerInItsMainProgram) {
  firmtest::SRecordFile records;
  records.Data(0x10000000, Pattern(0x400, 1)).Raw("S3091002000001020304FF");
  const auto badChecksum = records.Save(dir_ / "bad.mot");
  const auto outside = firmtest::SRecordFile().Data(0x07000000, Pattern(0x400, 2)).Save(dir_ / "outside.mot");
  // The first record fills the last 64 KB up to the bank end at 0x10000000 + 0x110000 =
  // 0x10110000; the second starts exactly at that end, so only it lies outside.
  const auto halfOutside = firmtest::SRecordFile()
                               .Data(0x10100000, Pattern(0x10000, 3))
                               .Data(0x10110000, Pattern(0x400, 4))
                               .Save(dir_ / "half.mot");
  firmtest::WriteBytes(dir_ / "empty.dat", {});
  const auto flashBefore = ReadAllFlash();
  const std::vector<std::string> commands[] = {
      {"firmware", "load", badChecksum.string()},
      {"firmware", "load", outside.string()},
      {"firmware", "load", halfOutside.string()},
      {"firmware", "verify", outside.string()},
      {"adjust-data", "write", (dir_ / "empty.dat").string()},
      {"adjust-data", "write", (dir_ / "missing.dat").string()},
  };
  // After each refusal the scanner must still report its main program, so no command switched it
  // into the boot program before checking the file.
  for (const auto& command : commands) {
    SCOPED_TRACE(command.back());
    EXPECT_EQ(Lumoctl(command).exitCode, 1);
    const Outcome status = Lumoctl({"sim", "status"});
    EXPECT_TRUE(Contains(status.out, "program: main")) << status.out;
  }
  EXPECT_TRUE(ReadAllFlash() == flashBefore) << "a refused file changed the flash";
  EXPECT_TRUE(Contains(Lumoctl({"firmware", "load", outside.string()}).err,
                       "The file holds data at 07000000h, outside the scanner's flash."));
  EXPECT_TRUE(Contains(Lumoctl({"firmware", "load", halfOutside.string()}).err,
                       "The file holds data at 10110000h, outside the scanner's flash."));
}

TEST_F(FirmwareLumoctl, VerifyFindsABlockThatDiffers) {
  const auto bytes = Pattern(0x100, 2);
  ASSERT_EQ(
      Lumoctl({"firmware", "load", firmtest::SRecordFile().Data(0x10030000, bytes).Save(dir_ / "a.mot")}).exitCode, 0);
  auto changed = bytes;
  // Flipping the low bit of byte 0x80 puts the difference at 0x10030000 + 0x80, the address the
  // error text gives.
  changed[0x80] ^= 0x01;
  const Outcome verify =
      Lumoctl({"firmware", "verify", firmtest::SRecordFile().Data(0x10030000, changed).Save(dir_ / "b.mot")});
  EXPECT_EQ(verify.exitCode, 1);
  EXPECT_TRUE(Contains(verify.err, "Data Compare Error (0x10030080)")) << verify.err;
}

TEST_F(FirmwareLumoctl, AutoResetBringsTheMainProgramBack) {
  const auto file = firmtest::SRecordFile().Data(0x10030000, Pattern(0x40, 3)).Save(dir_ / "reset.mot");
  const Outcome load = Lumoctl({"firmware", "load", "--auto-reset", file.string()});
  ASSERT_EQ(load.exitCode, 0) << load.err;
  EXPECT_TRUE(Contains(load.err, "reset: scanner back")) << load.err;
  EXPECT_TRUE(Contains(Lumoctl({"identify"}).out, "boot-mode: no\n"));

  // With --auto-reset, the hint about the boot program must not be printed; the plain load below
  // must print it and leave boot mode on.
  EXPECT_FALSE(Contains(load.out, "boot program")) << load.out;
  const Outcome plain = Lumoctl({"firmware", "load", file.string()});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_TRUE(Contains(plain.out, "The scanner is in its boot program: restart it to use the new firmware.\n"))
      << plain.out;
  EXPECT_TRUE(Contains(Lumoctl({"identify"}).out, "boot-mode: yes\n")) << "left in the boot program";
}

TEST_F(FirmwareLumoctl, AdjustDataWriteFillsTheAreaFromItsStart) {
  // 0x10001 bytes run one byte past the 64 KB at 0x10080000, so the write spills into the block at
  // 0x10090000.
  const auto bytes = Pattern(0x10001, 4);
  const auto file = dir_ / "Dokotai.dat";
  firmtest::WriteBytes(file, bytes);
  const Outcome write = Lumoctl({"adjust-data", "write", file.string()});
  ASSERT_EQ(write.exitCode, 0) << write.err;
  EXPECT_TRUE(Contains(write.err, "Compare data...\n")) << write.err;
  EXPECT_EQ(ReadFlash(0x10080000, 0x10001), bytes);
  // Reading from 0x10090001 to the block's end must find 0xFF, so the spilled block was erased
  // whole before its single byte was written.
  EXPECT_EQ(ReadFlash(0x10090001, 0xFFFF), std::vector<std::uint8_t>(0xFFFF, 0xFF)) << "block 9 erased whole";

  firmtest::WriteBytes(dir_ / "empty.dat", {});
  const Outcome empty = Lumoctl({"adjust-data", "write", (dir_ / "empty.dat").string()});
  EXPECT_EQ(empty.exitCode, 1);
  // An empty adjust data file is refused with "no memory" and exit 1.
  EXPECT_TRUE(Contains(empty.err, "no memory\n")) << empty.err;
}

TEST_F(FirmwareLumoctl, FlashReadChecksItsArguments) {
  // Argument errors exit with 2: zero length, a range running past 2^32 (0xFFFFFF00 + 0x200), and
  // a length that is not a number.
  EXPECT_EQ(Lumoctl({"flash", "read", "0x10000000", "0"}).exitCode, 2);
  EXPECT_EQ(Lumoctl({"flash", "read", "0xFFFFFF00", "0x200"}).exitCode, 2);
  EXPECT_EQ(Lumoctl({"flash", "read", "0x10000000", "banana"}).exitCode, 2);
  // Without --out, flash read prints a dump whose lines start with the address, here 8 bytes
  // ending at the first block's end.
  const Outcome dump = Lumoctl({"flash", "read", "0x1000FFF8", "8"});
  EXPECT_EQ(dump.exitCode, 0) << dump.err;
  EXPECT_TRUE(Contains(dump.out, "1000FFF8: ")) << dump.out;
}

// The blocks a load is about to erase are kept in a backup in the data
// folder; restoring it brings every block back byte for byte, also after a
// load that broke off and left the scanner in its boot program.
TEST_F(FirmwareLumoctl, ALoadKeepsABackupThatFlashRestoreWritesBack) {
  const auto before = ReadAllFlash();
  const auto file = firmtest::SRecordFile()
                        .Data(0x10070000, Pattern(0x300, 5))
                        .Data(0x10020000, Pattern(0x10000, 6))
                        .Data(0x40002000, Pattern(0x20, 7))
                        .Save(dir_ / "new.mot");
  // The third block's writing fails: the load breaks off half-way.
  ASSERT_EQ(Lumoctl({"sim", "fault", "hardware", "E30", "--match", "2D", "--after", "80"}).exitCode, 0);
  const Outcome load = Lumoctl({"firmware", "load", file.string()});
  EXPECT_EQ(load.exitCode, 1);
  const auto at = load.err.find("backup: ");
  ASSERT_NE(at, std::string::npos) << load.err;
  // at + 8 skips "backup: " itself, and the path runs to the end of that line.
  const std::string backup = load.err.substr(at + 8, load.err.find('\n', at) - at - 8);
  EXPECT_TRUE(Contains(backup, "/lumotool/flash-backups/flash-backup-")) << backup;
  EXPECT_TRUE(Contains(load.err, "lumoctl flash restore " + backup)) << load.err;
  EXPECT_TRUE(Contains(Lumoctl({"sim", "status"}).out, "program: boot"));
  EXPECT_FALSE(ReadAllFlash() == before) << "the broken load changed nothing";

  const Outcome restore = Lumoctl({"flash", "restore", backup});
  ASSERT_EQ(restore.exitCode, 0) << restore.err;
  // The restore writes back every block the load was going to erase, including those it never
  // reached: two 64 KB blocks and the 4 KB block holding 0x40002000, 135168 bytes in all.
  EXPECT_TRUE(Contains(restore.out, "flash restore: 3 blocks, " + std::to_string(0x10000 + 0x10000 + 0x1000) +
                                        " bytes written and compared"))
      << restore.out;
  EXPECT_TRUE(ReadAllFlash() == before) << "the restore did not bring every block back";

  // A good load names its backup on the standard output too.
  const Outcome good = Lumoctl({"firmware", "load", file.string()});
  ASSERT_EQ(good.exitCode, 0) << good.err;
  EXPECT_TRUE(Contains(good.out, "backup: ")) << good.out;
}

TEST_F(FirmwareLumoctl, FlashBackupTakesTheBlocksWithDataOrAllAndRestoresThem) {
  const auto before = ReadAllFlash();
  const auto some = dir_ / "some.bin";
  const auto all = dir_ / "all.bin";
  const Outcome withData = Lumoctl({"flash", "backup", "--out", some.string()});
  ASSERT_EQ(withData.exitCode, 0) << withData.err;
  // The backup's description is written next to it as a .json file of the same base name.
  EXPECT_TRUE(std::filesystem::exists(dir_ / "some.json"));
  const Outcome every = Lumoctl({"flash", "backup", "--out", all.string(), "--all"});
  ASSERT_EQ(every.exitCode, 0) << every.err;
  // --all keeps every block, 32 of them and 0x150000 = 1376256 bytes; without it the erased blocks
  // are left out, so the first file is smaller.
  EXPECT_TRUE(Contains(every.out, "flash backup: 32 blocks, " + std::to_string(0x110000 + 0x40000) + " bytes"))
      << every.out;
  EXPECT_LT(std::filesystem::file_size(some), std::filesystem::file_size(all)) << "erased blocks kept without --all";

  // Overwrite a block with data and an erased one, then bring both back.
  const auto file = firmtest::SRecordFile()
                        .Data(0x10070000, Pattern(0x100, 8))
                        .Data(0x40030000, Pattern(0x100, 9))
                        .Save(dir_ / "x.mot");
  // --no-backup skips the load's own backup, so only all.bin can undo this load.
  ASSERT_EQ(Lumoctl({"firmware", "load", "--no-backup", file.string()}).exitCode, 0);
  const Outcome restore = Lumoctl({"flash", "restore", all.string(), "--auto-reset"});
  ASSERT_EQ(restore.exitCode, 0) << restore.err;
  EXPECT_TRUE(ReadAllFlash() == before);
  EXPECT_TRUE(Contains(Lumoctl({"identify"}).out, "boot-mode: no\n")) << "the restored firmware starts";
}

TEST_F(FirmwareLumoctl, FlashRestoreRefusesABackupThatDoesNotCheckOut) {
  const auto backup = dir_ / "b.bin";
  ASSERT_EQ(Lumoctl({"flash", "backup", "--out", backup.string()}).exitCode, 0);
  {
    // Opened for reading and writing so the file keeps its length; only the byte at offset 100
    // changes, to 0x33.
    std::fstream bytes(backup, std::ios::in | std::ios::out | std::ios::binary);
    bytes.seekp(100);
    bytes.put('\x33');
  }
  const Outcome restore = Lumoctl({"flash", "restore", backup.string()});
  EXPECT_EQ(restore.exitCode, 1);
  EXPECT_TRUE(Contains(restore.err, "The backup cannot be used: b.bin, its bytes do not match their checksum."))
      << restore.err;
  EXPECT_TRUE(Contains(Lumoctl({"sim", "status"}).out, "program: main")) << "nothing was sent";
  // A missing backup exits with 1, while a missing --out is an argument error and exits with 2.
  EXPECT_EQ(Lumoctl({"flash", "restore", (dir_ / "none.bin").string()}).exitCode, 1);
  EXPECT_EQ(Lumoctl({"flash", "backup"}).exitCode, 2) << "--out is required";
}

TEST_F(FirmwareLumoctl, DryRunTellsThePlanAndChangesNothing) {
  const auto before = ReadAllFlash();
  const auto file = firmtest::SRecordFile().Data(0x10070000, Pattern(0x100, 10)).Save(dir_ / "dry.mot");
  const Outcome dry = Lumoctl({"firmware", "load", "--dry-run", file.string()});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  // The plan counts the whole 64 KB block even though the file holds only 0x100 bytes.
  EXPECT_TRUE(Contains(dry.out, "nothing is sent to the scanner\nerase and write 10070000h, 65536 bytes\n")) << dry.out;
  EXPECT_TRUE(Contains(dry.out, "1 blocks, 65536 bytes written and compared\n")) << dry.out;
  EXPECT_TRUE(Contains(dry.out, "expected time: about ")) << dry.out;
  EXPECT_TRUE(Contains(Lumoctl({"sim", "status"}).out, "program: main"));
  EXPECT_TRUE(ReadAllFlash() == before);
  const Outcome far = Lumoctl(
      {"firmware", "load", "--dry-run", firmtest::SRecordFile().Data(0x07000000, {1}).Save(dir_ / "far.mot").string()});
  EXPECT_EQ(far.exitCode, 1);
  EXPECT_TRUE(Contains(far.err, "The file holds data at 07000000h, outside the scanner's flash.")) << far.err;
}

}  // namespace
