// The firmware commands of lumoctl as they run inside it: the scanner object
// opens the virtual scanner through the still-image service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/FirmLoadRun.h"
#include "firmware/FirmwareLoadBench.h"
#include "firmware/FirmwareLoadFiles.h"
#include "firmware/FlashSimScanner.h"
#include "firmware/ScannerObjectAccess.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

namespace {

using firmtest::Pattern;
using firmtest::SRecordFile;

// Runs the firmware code in this process against a bench whose Wire counts flash commands and can
// drop the cable, and whose Device is the virtual scanner with its flash; SetUp connects to
// scanner 0 and requires its main program.
class FirmwareCli : public ::testing::Test {
 protected:
  void SetUp() override {
    // The restarts of the virtual scanner need a little real time.
    platform::Clock::SetTimeScale(0.02);
    ASSERT_EQ(bench_.Scanner().Connect(0), 1);
    ASSERT_TRUE(bench_.Scanner().IsMainProgram());
  }
  void TearDown() override { platform::Clock::SetTimeScale(0.0); }

  // Each load starts with an empty lines_, so lines_ holds only the progress lines of the latest
  // load, in the order they were reported.
  firmware::LoadSummary Load(const std::filesystem::path& file) {
    firmware::ScannerObjectAccess scanner(bench_.Scanner());
    lines_.clear();
    return firmware::RunFirmwareLoad(scanner, file, [this](const std::string& line) { lines_.push_back(line); });
  }

  testsupport::TempDir dir_;
  firmtest::Bench bench_;
  std::vector<std::string> lines_;
};

TEST_F(FirmwareCli, LoadSendsTheFewestFlashCommandsForTheBlocksTouched) {
  // Blocks 0 (whole), 2 (4 bytes), 15 (32 KB) and 20 (4 KB): 0x10000 + 0x10000 + 0x8000 + 0x1000 bytes.
  const auto file = SRecordFile()
                        .Data(0x10000000, Pattern(0x10000, 1))
                        .Data(0x10020000, {1, 2, 3, 4})
                        .Data(0x100F0010, Pattern(8, 2))
                        .Data(0x40000FF0, Pattern(16, 3))
                        .Save(dir_ / "four.mot");
  // Cleared just before the load, so the count below holds only the load's commands.
  bench_.Wire().ResetCounts();
  const auto summary = Load(file);
  ASSERT_TRUE(summary.succeeded) << summary.failureText;
  const std::uint32_t bytes = 0x10000 + 0x10000 + 0x8000 + 0x1000;
  // The total is 0x29000 = 167936 bytes, because each touched block is written whole even where
  // the file has only 4 or 8 bytes in it.
  EXPECT_EQ(summary.written, bytes);
  EXPECT_EQ(summary.compared, bytes);
  EXPECT_EQ(summary.blocks, 4u);
  // One erase per block and one command per 1024 bytes each way; the lead
  // block holds no data, so no lead erase.
  EXPECT_EQ(bench_.Wire().FlashCommands(), static_cast<int>(4 + 2 * bytes / 1024));
  EXPECT_EQ(lines_.front(), "Reading file...");
  EXPECT_EQ(lines_.back(), "Compare data completed.");
  // The progress line reports the block total as both done and expected.
  EXPECT_NE(std::find(lines_.begin(), lines_.end(), "write 167936 / 167936"), lines_.end());
  EXPECT_TRUE(bench_.Scanner().IsBootMode());
}

TEST_F(FirmwareCli, UnpluggingMidLoadEndsItWithTheCommandErrorAndASecondLoadSucceeds) {
  const auto bytes = Pattern(0x30000, 4);
  const auto file = SRecordFile().Data(0x10010000, bytes).Save(dir_ / "unplug.mot");
  // The 70th flash write drops the cable, so 69 commands of 1024 bytes got through (70656 bytes)
  // and the compare never began.
  bench_.Wire().UnplugAtFlashWrite(70);
  const auto first = Load(file);
  EXPECT_FALSE(first.succeeded);
  EXPECT_FALSE(first.failureText.empty());
  EXPECT_EQ(first.written, 69 * 1024);
  EXPECT_EQ(first.compared, 0);

  // 0 disarms the unplug, and Plug reconnects the device, so the second load runs against the
  // half-written flash and must leave all 0x30000 bytes in place.
  bench_.Wire().UnplugAtFlashWrite(0);
  bench_.Device().Plug();
  const auto second = Load(file);
  EXPECT_TRUE(second.succeeded) << second.failureText;
  EXPECT_EQ(bench_.Device().ReadFlash(0x10010000, bytes.size()), bytes);
}

TEST_F(FirmwareCli, VerifyComparesWithoutWriting) {
  const auto bytes = Pattern(0x800, 5);
  const auto file = SRecordFile().Data(0x10040400, bytes).Save(dir_ / "verify.mot");
  ASSERT_TRUE(Load(file).succeeded);

  firmware::ScannerObjectAccess scanner(bench_.Scanner());
  bench_.Wire().ResetCounts();
  const auto same = firmware::VerifyFirmwareFile(scanner, file, {});
  EXPECT_TRUE(same.matches) << same.failureText;
  // Verify compares the whole 64 KB block holding the 0x800 bytes, so it takes 0x10000 / 1024 = 64
  // commands and no erase.
  EXPECT_EQ(same.compared, 0x10000);
  EXPECT_EQ(bench_.Wire().FlashCommands(), 64);

  auto changed = bytes;
  // One bit at offset 0x123 is flipped, so the first difference lies at 0x10040400 + 0x123 =
  // 0x10040523.
  changed[0x123] ^= 0x10;
  const auto other = SRecordFile().Data(0x10040400, changed).Save(dir_ / "other.mot");
  const auto differs = firmware::VerifyFirmwareFile(scanner, other, {});
  EXPECT_FALSE(differs.matches);
  EXPECT_EQ(differs.failureText, "Data Compare Error");
  ASSERT_TRUE(differs.firstDifference);
  EXPECT_EQ(*differs.firstDifference, 0x10040523u);
  EXPECT_EQ(bench_.Device().ReadFlash(0x10040400, bytes.size()), bytes) << "verify wrote to the flash";
}

// Verification checks the file against the flash map before it reads a byte.
TEST_F(FirmwareCli, VerifyRefusesAFileOutsideTheFlash) {
  // Only the second record lies outside the flash; the zero command count shows the first, valid
  // record is never compared either.
  const auto file = SRecordFile().Data(0x10000000, Pattern(16, 6)).Data(0x07000000, {1}).Save(dir_ / "outside.mot");
  firmware::ScannerObjectAccess scanner(bench_.Scanner());
  bench_.Wire().ResetCounts();
  const auto summary = firmware::VerifyFirmwareFile(scanner, file, {});
  EXPECT_FALSE(summary.matches);
  EXPECT_EQ(summary.failureText, "The file holds data at 07000000h, outside the scanner's flash.");
  EXPECT_EQ(bench_.Wire().FlashCommands(), 0);
}

// The cable pulled in the middle of a load: the scanner comes back in its
// boot program, and the backup the load took brings every block back.
TEST_F(FirmwareCli, ABackupRestoresTheFlashAfterTheCableWasPulledMidLoad) {
  const std::uint32_t low = 0x10000000;
  // The file touches blocks 1 to 3 and block 7; reading blocks 0 to 8 takes in all of them plus
  // untouched blocks on both sides.
  const std::uint32_t length = 0x90000;  // blocks 0 to 8
  const auto before = bench_.Device().ReadFlash(low, length);
  const auto file =
      SRecordFile().Data(0x10010000, Pattern(0x30000, 8)).Data(0x10070000, Pattern(0x400, 9)).Save(dir_ / "pulled.mot");
  firmware::ScannerObjectAccess scanner(bench_.Scanner());
  firmware::LoadOptions options;
  options.backupDirectory = dir_ / "backups";
  // The 100th write lands inside the file's second block, after the backup was written to
  // options.backupDirectory, so backupFile is set.
  bench_.Wire().UnplugAtFlashWrite(100);
  const auto load = firmware::RunFirmwareLoad(scanner, file, {}, options);
  ASSERT_FALSE(load.succeeded);
  ASSERT_FALSE(load.backupFile.empty());
  EXPECT_NE(bench_.Device().ReadFlash(low, length), before);

  bench_.Wire().UnplugAtFlashWrite(0);
  bench_.Device().Plug();
  // After Plug the scanner restarts, so the test waits for it to come online before it connects
  // again.
  ASSERT_TRUE(flashtest::WaitOnline(bench_.Device()));
  ASSERT_EQ(bench_.Scanner().Connect(0), 1);
  ASSERT_TRUE(bench_.Scanner().IsBootMode()) << "the lead block was erased first";
  const auto restored = firmware::RestoreBackup(scanner, load.backupFile, {});
  ASSERT_TRUE(restored.succeeded) << restored.failureText;
  EXPECT_EQ(bench_.Device().ReadFlash(low, length), before);
}

}  // namespace
