// The Firm Load window offscreen, on a virtual scanner opened through the
// scanner object, with the operator's answers scripted.
#include <QKeyEvent>
#include <atomic>
#include <string>
#include <vector>

#include "app/AccessCodeLevel.h"
#include "firmware/FirmwareLoadBench.h"
#include "firmware/FirmwareLoadFiles.h"
#include "firmware/FirmwareLoadSrecCat.h"
#include "firmware/FlashBackup.h"
#include "firmware/ScannerObjectAccess.h"
#include "kit/testing/GTestKit.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/SettingsStore.h"
#include "scanner/CLumoFlash.h"
#include "support/TempDir.h"
#include "ui/CFirmLoadDialog.h"

namespace {

using firmtest::Pattern;
using firmtest::SRecordFile;
using kit::testing::TestPrompter;

class FirmLoadWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The virtual scanner's restart into its boot program takes a little
    // real time; the load's 4 s wait covers it at this scale.
    platform::Clock::SetTimeScale(0.02);
    ASSERT_EQ(bench_.Connect(), 1);
    ASSERT_FALSE(bench_.Scanner().IsBootMode());
  }
  void TearDown() override { platform::Clock::SetTimeScale(0.0); }

  // Runs the window until it closes itself; the script only waits.
  int RunUntilClosed(CFirmLoadDialog& dialog) {
    // The script only waits up to 60000 ms for the window to end itself after its file dialog and
    // load.
    return kit::testing::RunModal(dialog, [](kit::Dialog& running) {
      EXPECT_TRUE(kit::testing::WaitUntil([&] { return running.IsEnded(); }, 60000)) << "the window did not close";
    });
  }

  static std::string Setting(const char* entry) {
    return platform::SettingsStore::Instance().GetString("Firm Load", entry, "<none>");
  }

  testsupport::TempDir dir_;
  firmtest::Bench bench_;
  // scanner_ is built from bench_, so it has to be declared after bench_ to be constructed from a
  // live scanner.
  firmware::ScannerObjectAccess scanner_{bench_.Scanner()};
};

TEST_F(FirmLoadWindow, LoadsTheChosenFileAndClosesWithOk) {
  const auto block0 = Pattern(0x10000, 1);
  // A full 0x10000 block and 4 bytes in a second block count as 2 blocks of 65536 bytes: 131072,
  // which is 0x20000, the range and end position of both bars.
  const auto file = SRecordFile().Data(0x10000000, block0).Data(0x10020000, {1, 2, 3, 4}).Save(dir_ / "fw.mot");
  TestPrompter prompter;
  prompter.ChooseFile(file.string())
      .ExpectMessage(
          "2 blocks, 131072 bytes written and compared.\n"
          "The scanner is in its boot program: restart it to use the new firmware.");
  CFirmLoadDialog dialog(scanner_, kUserLevelService);

  EXPECT_EQ(RunUntilClosed(dialog), kit::IDOK);

  const auto asked = prompter.Asked();
  // Two prompts are expected: the file dialog, with no initial path on a first opening, and the
  // result message.
  ASSERT_EQ(asked.size(), 2u) << "the result is told";
  EXPECT_EQ(asked[0].file.filter, "MOT File(*.MOT)|*.mot|All Files(*.*)|*.*||");
  EXPECT_EQ(asked[0].file.defaultExtension, "MOT");
  EXPECT_EQ(asked[0].file.initialPath, "");
  for (int bar : {CFirmLoadDialog::kWriteBar, CFirmLoadDialog::kCompareBar}) {
    EXPECT_EQ(dialog.GetProgressRange(bar), (std::pair<int, int>{0, 0x20000}));
    EXPECT_EQ(dialog.GetProgressPos(bar), 0x20000);
  }
  EXPECT_EQ(dialog.GetText(CFirmLoadDialog::kWriteCounter), "131072 / 131072");
  EXPECT_EQ(dialog.GetText(CFirmLoadDialog::kCompareCounter), "131072 / 131072");
  EXPECT_EQ(dialog.GetText(CFirmLoadDialog::kLoadingStatus), "Write data completed.");
  EXPECT_EQ(dialog.GetText(CFirmLoadDialog::kCompareStatus), "Compare data completed.");
  EXPECT_FALSE(dialog.IsShown(CFirmLoadDialog::kAutoResetBox)) << "only ADMIN sees Auto Reset";

  EXPECT_EQ(bench_.Device().ReadFlash(0x10000000, 0x10000), block0);
  EXPECT_EQ(Setting("LastFile"), file.string());
  // Without Auto Reset the scanner stays in its boot program after a good load.
  EXPECT_TRUE(bench_.Scanner().IsBootMode()) << "left in the boot program without Auto Reset";
}

TEST_F(FirmLoadWindow, OffersTheLastFileAndClosesWhenTheChoiceIsCancelled) {
  platform::SettingsStore::Instance().WriteString("Firm Load", "LastFile", "/old/firmware.mot");
  TestPrompter prompter;
  prompter.CancelFile();
  CFirmLoadDialog dialog(scanner_, kUserLevelService);
  // Cancelling the file dialog ends the window at once with IDOK, so DoModal is called directly
  // and no loader is ever made.
  EXPECT_EQ(dialog.DoModal(), kit::IDOK);
  ASSERT_EQ(prompter.Asked().size(), 1u);
  EXPECT_EQ(prompter.Asked()[0].file.initialPath, "/old/firmware.mot");
  EXPECT_EQ(dialog.Loader(), nullptr);
  EXPECT_FALSE(bench_.Scanner().IsBootMode()) << "nothing sent";
}

TEST_F(FirmLoadWindow, ACompareErrorIsShownAndTheWindowClosesWithCancel) {
  const auto bytes = Pattern(0x10000, 2);
  std::uint32_t stuck = 0x10000400;
  // Starting at offset 0x400 (1024), the search steps to the first byte whose bit 0 is clear in
  // the pattern, so a bit error on bit 0 there makes the read-back differ.
  while ((bytes[stuck - 0x10000000] & 0x01) != 0) {
    ++stuck;
  }
  bench_.Device().AddFlashBitError(stuck, 0x01);
  const auto file = SRecordFile().Data(0x10000000, bytes).Save(dir_ / "stuck.mot");
  TestPrompter prompter;
  prompter.ChooseFile(file.string()).ExpectMessage("Data Compare Error");
  CFirmLoadDialog dialog(scanner_, kUserLevelService);

  EXPECT_EQ(RunUntilClosed(dialog), kit::IDCANCEL);
  EXPECT_EQ(dialog.GetProgressPos(CFirmLoadDialog::kWriteBar), 0x10000);
  // Writing completes for the whole 65536 bytes, while comparing is expected to stop at 1024.
  EXPECT_EQ(dialog.GetProgressPos(CFirmLoadDialog::kCompareBar), 1024) << "the comparison stops at the difference";
  EXPECT_EQ(dialog.GetText(CFirmLoadDialog::kCompareCounter), "1024 / 65536");
}

TEST_F(FirmLoadWindow, ABadLineIsNamedAndNothingIsWritten) {
  SRecordFile records;
  records.Data(0x10000000, Pattern(0x100, 3)).Raw("S3091002000001020304FF");
  // The line number is taken after Raw, so it names the appended malformed record, which the
  // message must quote along with the file name.
  const int badLine = records.LastLineNumber();
  const auto file = records.Save(dir_ / "bad.mot");
  const auto before = bench_.Device().ReadFlash(0x10000000, 0x30000);
  TestPrompter prompter;
  prompter.ChooseFile(file.string()).Reply(kit::Answer::Ok);
  CFirmLoadDialog dialog(scanner_, kUserLevelService);

  EXPECT_EQ(RunUntilClosed(dialog), kit::IDCANCEL);
  const auto asked = prompter.Asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].message.title, "Pellivan");
  EXPECT_EQ(asked[1].message.text.rfind("Failure Loading\nbad.mot, line " + std::to_string(badLine) + ": ", 0), 0u)
      << asked[1].message.text;
  // The status stays at reading the file and the first 0x30000 bytes of flash stay unchanged,
  // since the file is refused while it is parsed.
  EXPECT_EQ(dialog.GetText(CFirmLoadDialog::kLoadingStatus), "Reading file...");
  EXPECT_EQ(bench_.Device().ReadFlash(0x10000000, 0x30000), before);
}

TEST_F(FirmLoadWindow, AFileThatCannotBeReadShowsFailureLoading) {
  TestPrompter prompter;
  // gone.mot is never created, so opening it fails and the window shows "Failure Loading" under
  // the "Pellivan" title.
  prompter.ChooseFile((dir_ / "gone.mot").string()).ExpectMessage("Failure Loading");
  CFirmLoadDialog dialog(scanner_, kUserLevelService);
  EXPECT_EQ(RunUntilClosed(dialog), kit::IDCANCEL);
  EXPECT_EQ(prompter.Asked().back().message.title, "Pellivan");
}

TEST_F(FirmLoadWindow, AFailedEnterBootModeIsShownAndNothingIsLoaded) {
  // The next command matching this CommandMatch fails with a hardware error. The test expects this
  // to be the switch into the boot program, after which no flash command is sent.
  bench_.Device().FailNextCommand(sim::sense::kHardwareError, sim::CommandMatch{0xFF, 0x65});
  const auto file = SRecordFile().Data(0x10000000, Pattern(16, 4)).Save(dir_ / "x.mot");
  TestPrompter prompter;
  prompter.ChooseFile(file.string()).ExpectMessage("Scanner hardware problem.");
  CFirmLoadDialog dialog(scanner_, kUserLevelService);
  EXPECT_EQ(RunUntilClosed(dialog), kit::IDCANCEL);
  EXPECT_EQ(prompter.Asked().size(), 2u);
  EXPECT_EQ(bench_.Wire().FlashCommands(), 0);
  EXPECT_FALSE(bench_.Scanner().IsBootMode());
}

// A file that cannot be used is refused before the scanner is switched: it
// keeps running its main program.
TEST_F(FirmLoadWindow, ARefusedFileLeavesTheScannerInItsMainProgram) {
  const auto file =
      SRecordFile().Data(0x10000000, Pattern(0x100, 3)).Raw("S3091002000001020304FF").Save(dir_ / "b.mot");
  TestPrompter prompter;
  prompter.ChooseFile(file.string()).Reply(kit::Answer::Ok);
  CFirmLoadDialog dialog(scanner_, kUserLevelService);
  EXPECT_EQ(RunUntilClosed(dialog), kit::IDCANCEL);
  EXPECT_EQ(bench_.Device().GetStatus().program, sim::Program::Main);
  EXPECT_FALSE(bench_.Scanner().IsBootMode());
}

TEST_F(FirmLoadWindow, AFileOutsideTheFlashIsRefusedAndNothingIsSent) {
  const auto file = SRecordFile().Data(0x10000000, Pattern(0x100, 3)).Data(0x07000000, {1}).Save(dir_ / "far.mot");
  const auto before = bench_.Device().ReadFlash(0x10000000, 0x10000);
  TestPrompter prompter;
  // Data at 0x07000000 lies outside the flash, and the message names the address as eight hex
  // digits followed by h.
  prompter.ChooseFile(file.string()).ExpectMessage("The file holds data at 07000000h, outside the scanner's flash.");
  CFirmLoadDialog dialog(scanner_, kUserLevelService);
  EXPECT_EQ(RunUntilClosed(dialog), kit::IDCANCEL);
  EXPECT_EQ(prompter.Asked().size(), 2u);
  EXPECT_EQ(bench_.Wire().FlashCommands(), 0);
  EXPECT_EQ(bench_.Device().GetStatus().program, sim::Program::Main);
  EXPECT_EQ(bench_.Device().ReadFlash(0x10000000, 0x10000), before);
}

TEST_F(FirmLoadWindow, EscapeDoesNotInterruptTheLoad) {
  const auto file = SRecordFile().Data(0x10000000, Pattern(0x10000, 5)).Save(dir_ / "esc.mot");
  TestPrompter prompter;
  prompter.ChooseFile(file.string()).Reply(kit::Answer::Ok);
  CFirmLoadDialog dialog(scanner_, kUserLevelService);
  const int result = kit::testing::RunModal(dialog, [](kit::Dialog& running) {
    // Events are processed after Escape so the key has been handled before the check that the load
    // goes on; the load then ends with IDOK.
    kit::testing::PressKey(running, Qt::Key_Escape);
    kit::testing::ProcessEvents();
    EXPECT_FALSE(running.IsEnded());
    EXPECT_TRUE(kit::testing::WaitUntil([&] { return running.IsEnded(); }, 60000));
  });
  EXPECT_EQ(result, kit::IDOK);
}

TEST_F(FirmLoadWindow, AdminChoosesAutoResetWhichFollowsOnlyAGoodLoad) {
  const auto file = SRecordFile().Data(0x10030000, Pattern(64, 6)).Save(dir_ / "reset.mot");
  std::atomic<int> resets{0};
  {
    TestPrompter prompter;
    prompter.ChooseFile(file.string())
        .ExpectMessage(
            "1 blocks, 65536 bytes written and compared.\nThe scanner restarted with firmware revision 2.10.");
    // The reset callback stands in for the restart: it counts its calls and returns "2.10", which
    // the result message has to quote.
    CFirmLoadDialog dialog(scanner_, kUserLevelAdmin, [&resets]() -> std::optional<std::string> {
      ++resets;
      return "2.10";
    });
    const int result = kit::testing::RunModal(dialog, [](kit::Dialog& running) {
      EXPECT_EQ(running.GetCheck(CFirmLoadDialog::kAutoResetBox), 0);
      kit::testing::Click(running, CFirmLoadDialog::kAutoResetBox);
      EXPECT_TRUE(kit::testing::WaitUntil([&] { return running.IsEnded(); }, 60000));
    });
    EXPECT_EQ(result, kit::IDOK);
  }
  // A ticked box on a good load calls the reset once and stores AutoReset as 1.
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(platform::SettingsStore::Instance().GetInt("Firm Load", "AutoReset", -1), 1);

  // The setting holds for the next opening, whatever the level; a failed
  // load is not followed by a reset.
  TestPrompter prompter;
  prompter.ChooseFile((dir_ / "gone.mot").string()).Reply(kit::Answer::Ok);
  // The service-level window reads the stored AutoReset, but its load fails on a missing file, so
  // the reset count stays at 1.
  CFirmLoadDialog failing(scanner_, kUserLevelService, [&resets]() -> std::optional<std::string> {
    ++resets;
    return std::nullopt;
  });
  EXPECT_EQ(RunUntilClosed(failing), kit::IDCANCEL);
  EXPECT_EQ(resets, 1);
}

TEST_F(FirmLoadWindow, AutoResetBringsTheScannerBackInItsMainProgram) {
  platform::SettingsStore::Instance().WriteInt("Firm Load", "AutoReset", 1);
  const auto file = SRecordFile().Data(0x10030000, Pattern(64, 7)).Save(dir_ / "main.mot");
  TestPrompter prompter;
  prompter.ChooseFile(file.string()).Reply(kit::Answer::Ok);
  // The device-arrival window that the reset opens.
  kit::testing::ScriptNextModal(
      [](kit::Dialog& arrival) { EXPECT_TRUE(kit::testing::WaitUntil([&] { return arrival.IsEnded(); }, 60000)); });
  CFirmLoadDialog dialog(bench_.Scanner(), kUserLevelAdmin);
  const int result = kit::testing::RunModal(dialog, [](kit::Dialog& running) {
    EXPECT_EQ(running.GetCheck(CFirmLoadDialog::kAutoResetBox), 1);
    EXPECT_TRUE(kit::testing::WaitUntil([&] { return running.IsEnded(); }, 60000));
  });
  EXPECT_EQ(result, kit::IDOK);
  EXPECT_EQ(kit::testing::PendingModalScripts(), 0u);
  EXPECT_FALSE(bench_.Scanner().IsBootMode());
  const auto texts = prompter.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("The scanner restarted with firmware revision " + bench_.Scanner().GetFirmwareRevision()),
            std::string::npos)
      << texts[0];
}

// On the application's scanner object the window keeps a backup of the
// blocks it erases in the user's data folder, and tells the time.
TEST_F(FirmLoadWindow, KeepsABackupOfTheErasedBlocksAndShowsTheTime) {
  // The block at 0x10030000 is read before the load so the backup can be matched against what was
  // erased.
  const auto before = bench_.Device().ReadFlash(0x10030000, 0x10000);
  const auto file = SRecordFile().Data(0x10030000, Pattern(0x80, 11)).Save(dir_ / "backed.mot");
  TestPrompter prompter;
  prompter.ChooseFile(file.string()).Reply(kit::Answer::Ok);
  CFirmLoadDialog dialog(bench_.Scanner(), kUserLevelService);
  EXPECT_EQ(RunUntilClosed(dialog), kit::IDOK);
  ASSERT_NE(dialog.Loader(), nullptr);
  const auto backup = dialog.Loader()->BackupFile();
  ASSERT_FALSE(backup.empty());
  // With no SetBackupDirectory the backup goes to the default folder, and LoadBackup with the
  // flash map must read it back as one block.
  EXPECT_EQ(backup.parent_path(), firmware::DefaultBackupDirectory());
  const CLumoFlash map;
  const auto blocks = firmware::LoadBackup(backup, map);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_TRUE(std::ranges::equal(blocks[0]->GetData(), before));
  EXPECT_EQ(dialog.GetText(CFirmLoadDialog::kTimeText).rfind("Elapsed ", 0), 0u)
      << dialog.GetText(CFirmLoadDialog::kTimeText);
  EXPECT_FALSE(dialog.IsShown(CFirmLoadDialog::kWarning)) << "the warning goes with the writing";
}

TEST_F(FirmLoadWindow, ABackupThatCannotBeWrittenStopsTheLoadBeforeAnythingIsSent) {
  // A regular file is placed where the backup folder is set to go, so the backup cannot be written
  // and the load stops before the scanner is switched.
  ASSERT_TRUE(platform::WriteFileAtomically(dir_ / "blocked", "x"));
  const auto file = SRecordFile().Data(0x10030000, Pattern(0x80, 12)).Save(dir_ / "nobackup.mot");
  TestPrompter prompter;
  prompter.ChooseFile(file.string()).Reply(kit::Answer::Ok);
  CFirmLoadDialog dialog(scanner_, kUserLevelService);
  dialog.SetBackupDirectory(dir_ / "blocked");
  EXPECT_EQ(RunUntilClosed(dialog), kit::IDCANCEL);
  const auto texts = prompter.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Nothing was erased."), std::string::npos) << texts[0];
  EXPECT_EQ(bench_.Device().GetStatus().program, sim::Program::Main);
  EXPECT_FALSE(bench_.Scanner().IsBootMode());
}

// ADMIN may choose a backup instead of a firmware file: after a yes it is
// written back, also into a scanner that sits in its boot program.
TEST_F(FirmLoadWindow, AdminRestoresABackupChosenInTheFileDialog) {
  // A first load at 0x10070000 makes a backup in dir_/backups of the block it erases and leaves
  // the scanner in its boot program, ready for the restore.
  const auto before = bench_.Device().ReadFlash(0x10070000, 0x10000);
  const auto file = SRecordFile().Data(0x10070000, Pattern(0x100, 13)).Save(dir_ / "new.mot");
  std::filesystem::path backup;
  {
    TestPrompter prompter;
    prompter.ChooseFile(file.string()).Reply(kit::Answer::Ok);
    CFirmLoadDialog load(scanner_, kUserLevelService);
    load.SetBackupDirectory(dir_ / "backups");
    ASSERT_EQ(RunUntilClosed(load), kit::IDOK);
    backup = load.Loader()->BackupFile();
  }
  ASSERT_FALSE(backup.empty());
  ASSERT_NE(bench_.Device().ReadFlash(0x10070000, 0x10000), before);
  ASSERT_TRUE(bench_.Scanner().IsBootMode());

  // Saying no sends nothing.
  {
    TestPrompter prompter;
    // Answering No to the restore question sends nothing: the window closes with IDCANCEL and has
    // no loader, and the ADMIN file dialog also offers backups.
    prompter.ChooseFile(backup.string()).Reply(kit::Answer::No);
    CFirmLoadDialog declined(scanner_, kUserLevelAdmin);
    EXPECT_EQ(declined.DoModal(), kit::IDCANCEL);
    EXPECT_EQ(declined.Loader(), nullptr);
    EXPECT_NE(prompter.Asked()[0].file.filter.find("Flash Backup(*.bin)|*.bin"), std::string::npos);
  }

  TestPrompter prompter;
  // Yes confirms the restore and Ok answers the result, after which the block reads as it did
  // before the first load.
  prompter.ChooseFile(backup.string()).Reply(kit::Answer::Yes).Reply(kit::Answer::Ok);
  CFirmLoadDialog restore(scanner_, kUserLevelAdmin);
  EXPECT_EQ(RunUntilClosed(restore), kit::IDOK);
  EXPECT_TRUE(restore.IsRestore());
  const auto texts = prompter.MessageTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].rfind("Write the backup back into the scanner's flash?\n" + backup.string(), 0), 0u) << texts[0];
  EXPECT_EQ(texts[1].rfind("1 blocks, 65536 bytes written and compared.", 0), 0u) << texts[1];
  EXPECT_EQ(bench_.Device().ReadFlash(0x10070000, 0x10000), before);
}

TEST_F(FirmLoadWindow, ADamagedBackupIsRefusedBeforeAnythingIsSent) {
  const auto backup = dir_ / "bad.bin";
  // Raw pattern bytes are not a valid backup, so the window refuses them with a message naming the
  // file, and no flash command is sent.
  firmtest::WriteBytes(backup, Pattern(0x1000, 14));
  TestPrompter prompter;
  prompter.ChooseFile(backup.string()).Reply(kit::Answer::Ok);
  CFirmLoadDialog dialog(scanner_, kUserLevelAdmin);
  EXPECT_EQ(dialog.DoModal(), kit::IDCANCEL);
  const auto texts = prompter.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("The backup cannot be used: bad.bin, ", 0), 0u) << texts[0];
  EXPECT_EQ(bench_.Wire().FlashCommands(), 0);
  EXPECT_FALSE(bench_.Scanner().IsBootMode());
}

// A load that breaks off after changing the flash names the backup and how
// to bring it back.
TEST_F(FirmLoadWindow, ABrokenOffLoadNamesTheBackupThatRestoresIt) {
  const auto bytes = Pattern(0x10000, 15);
  // Same search as in the compare-error test: the first byte from offset 1024 with bit 0 clear, so
  // the bit error makes the comparison fail after the flash has been changed.
  std::uint32_t stuck = 0x10000400;
  while ((bytes[stuck - 0x10000000] & 0x01) != 0) {
    ++stuck;
  }
  bench_.Device().AddFlashBitError(stuck, 0x01);
  const auto file = SRecordFile().Data(0x10000000, bytes).Save(dir_ / "broken.mot");
  TestPrompter prompter;
  prompter.ChooseFile(file.string()).Reply(kit::Answer::Ok);
  CFirmLoadDialog dialog(scanner_, kUserLevelService);
  dialog.SetBackupDirectory(dir_ / "backups");
  EXPECT_EQ(RunUntilClosed(dialog), kit::IDCANCEL);
  const auto texts = prompter.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  const auto backup = dialog.Loader()->BackupFile().string();
  ASSERT_FALSE(backup.empty());
  EXPECT_EQ(texts[0].rfind("Data Compare Error\n\n", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find("the scanner is in its boot program."), std::string::npos) << texts[0];
  // The message points to both ways of restoring: the lumoctl command with the backup path, and
  // Restore... in this window.
  EXPECT_NE(texts[0].find("\"lumoctl flash restore " + backup + "\" or with Restore... in the Firm Load window."),
            std::string::npos)
      << texts[0];
}

}  // namespace
