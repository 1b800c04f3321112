// The Memory Dump and Restore windows offscreen on the virtual scanner.
#include <QResizeEvent>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "diagnostics/CDumpDialog.h"
#include "diagnostics/CDumpSaveDlg.h"
#include "scanner/MemoryListing.h"
#include "support/TempDir.h"
#include "windows/DiagnosticsBench.h"

namespace {

using kit::testing::Click;
using kit::testing::RunModal;
using kit::testing::ScriptNextModal;
using kit::testing::TestPrompter;
using kit::testing::TypeText;

// The fill wraps through the uint8_t cast; for example, Counting(3, 0xFE) gives FE FF 00.
std::vector<std::uint8_t> Counting(std::size_t size, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(first + i);
  }
  return bytes;
}

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty vector.
std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class MemoryDumpWindow : public diagtest::DiagnosticsWindow {
 protected:
  void SetUp() override {
    DiagnosticsWindow::SetUp();
    // Each test starts with bytes 00 to FF stored at 0x1000 on the virtual device.
    Poke(0x1000, Counting(256, 0x00));
  }
};

TEST_F(MemoryDumpWindow, OpensAtTheRememberedAddressAndListsItsBytes) {
  // The remembered start address is read at opening, so the listing is loaded without pressing
  // Load.
  SetSetting(CDumpDialog::kSection, "Start Address", "1000");
  CDumpDialog window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetText(CDumpDialog::kAddress), "1000");
    EXPECT_EQ(d.GetText(CDumpDialog::kListing), BuildMemoryListing(Counting(256, 0)));
    // Sixteen bytes make a line, with a dash between the eighth and ninth byte and CRLF at the
    // end.
    EXPECT_TRUE(d.GetText(CDumpDialog::kListing).starts_with("00 01 02 03 04 05 06 07-08 09 0A 0B 0C 0D 0E 0F\r\n"));
    // Any one of the three signs of a monospaced font is accepted.
    EXPECT_TRUE(d.ControlAs<QWidget>(CDumpDialog::kListing)->font().fixedPitch() ||
                d.ControlAs<QWidget>(CDumpDialog::kListing)->font().styleHint() == QFont::Monospace ||
                d.ControlAs<QWidget>(CDumpDialog::kListing)->font().styleHint() == QFont::TypeWriter);
    Click(d, CDumpDialog::kClose);
  });
}

TEST_F(MemoryDumpWindow, AddressTextsWithPrefixOrSuffix) {
  struct Case {
    const char* text;
    bool valid;
  };
  // A 0x prefix, an h or H suffix and bare hex all load 0x1000. A space inside the text, an empty
  // text and a lone prefix are rejected.
  const Case cases[] = {{"0x1000", true}, {"1000h", true}, {"1000H", true}, {"1000", true},
                        {"10 00", false}, {"", false},     {"0x", false}};
  CDumpDialog window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    for (const Case& c : cases) {
      // The listing is preset so that an invalid address can be seen to clear it to empty, rather
      // than leaving the old text in place.
      d.SetText(CDumpDialog::kListing, "old listing");
      TypeText(d, CDumpDialog::kAddress, c.text);
      Click(d, CDumpDialog::kLoad);
      EXPECT_EQ(d.GetText(CDumpDialog::kListing), c.valid ? BuildMemoryListing(Counting(256, 0)) : "") << c.text;
    }
    TypeText(d, CDumpDialog::kAddress, "0x1000");
    Click(d, CDumpDialog::kLoad);
    // "zz" fails after "0x1000" loaded. The setting keeps the last valid text exactly as typed,
    // with no normalising.
    TypeText(d, CDumpDialog::kAddress, "zz");
    Click(d, CDumpDialog::kLoad);
    Click(d, CDumpDialog::kClose);
  });
  EXPECT_EQ(Setting(CDumpDialog::kSection, "Start Address"), "0x1000") << "the last text that loaded";
  EXPECT_EQ(Setting(CDumpDialog::kSection, "Dump Memory Size"), "<none>") << "unchanged, not written";
}

TEST_F(MemoryDumpWindow, TheRememberedSizeSetsTheListingsLength) {
  struct Case {
    int size;
    std::size_t bytes;
  };
  // Sizes a single command cannot carry fall back to 256.
  for (const Case c : {Case{20, 20}, Case{1, 1}, Case{0, 256}, Case{-5, 256}, Case{0x1000000, 256}}) {
    platform::SettingsStore::Instance().WriteInt(CDumpDialog::kSection, "Dump Memory Size", c.size);
    SetSetting(CDumpDialog::kSection, "Start Address", "1000");
    CDumpDialog window(Scanner());
    RunModal(window, [&](kit::Dialog& d) {
      EXPECT_EQ(d.GetText(CDumpDialog::kListing), BuildMemoryListing(Counting(c.bytes, 0))) << c.size;
      Click(d, CDumpDialog::kClose);
    });
  }
  platform::SettingsStore::Instance().WriteInt(CDumpDialog::kSection, "Dump Memory Size", 20);
  CDumpDialog window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    // The 20 bytes give one full line plus a partial line "10 11 12 13 ", where each byte is
    // followed by a space and there is no line end.
    EXPECT_EQ(d.GetText(CDumpDialog::kListing), "00 01 02 03 04 05 06 07-08 09 0A 0B 0C 0D 0E 0F\r\n10 11 12 13 ");
    Click(d, CDumpDialog::kClose);
  });
}

TEST_F(MemoryDumpWindow, AFailedLoadShowsTheErrorInsteadOfTheOldBytes) {
  SetSetting(CDumpDialog::kSection, "Start Address", "1000");
  TestPrompter prompter;  // no message box
  CDumpDialog window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    ASSERT_FALSE(d.GetText(CDumpDialog::kListing).empty());
    // The fault matches the next command whose first byte is 0x3B, whatever its second byte.
    Device().FailNextCommand(sim::sense::kHardwareError, sim::CommandMatch{0x3B, std::nullopt});
    TypeText(d, CDumpDialog::kAddress, "2000");
    Click(d, CDumpDialog::kLoad);
    const std::string shown = d.GetText(CDumpDialog::kListing);
    EXPECT_FALSE(shown.empty());
    // The error text replaces the listing, so none of the earlier bytes may remain.
    EXPECT_EQ(shown.find("00 01 02"), std::string::npos) << shown;
    Click(d, CDumpDialog::kClose);
  });
  EXPECT_EQ(Setting(CDumpDialog::kSection, "Start Address"), "1000") << "a failed address is not remembered";
}

TEST_F(MemoryDumpWindow, TheListingFollowsTheWindowsSize) {
  CDumpDialog window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    const QRect before = d.ControlRect(CDumpDialog::kListing);
    d.resize(d.size() + QSize(120, 80));
    kit::testing::ProcessEvents();
    const QRect after = d.ControlRect(CDumpDialog::kListing);
    EXPECT_EQ(after.topLeft(), before.topLeft());
    // The listing's top-left stays put and it grows by exactly the amount the window grew.
    EXPECT_EQ(after.size(), before.size() + QSize(120, 80));
    Click(d, CDumpDialog::kClose);
  });
}

TEST_F(MemoryDumpWindow, SaveOpensTheRestoreWindow) {
  std::string caption;
  // The script runs inside the next modal window, which is the one Save opens. It records the
  // caption and cancels that window so the outer run can go on.
  ScriptNextModal([&](kit::Dialog& restore) {
    caption = restore.GetCaption();
    Click(restore, kit::IDCANCEL);
  });
  CDumpDialog window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    Click(d, CDumpDialog::kSave);
    Click(d, CDumpDialog::kClose);
  });
  EXPECT_EQ(caption, "Restore");
}

TEST_F(MemoryDumpWindow, RendersForTheReadme) {
  CDumpDialog window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    // An address far from the poked bytes still loads a non-empty listing for the picture.
    TypeText(d, CDumpDialog::kAddress, "10000000");
    Click(d, CDumpDialog::kLoad);
    EXPECT_FALSE(d.GetText(CDumpDialog::kListing).empty());
    EXPECT_TRUE(
        kit::RenderToPng(d, (diagtest::ScreenshotFolder() / "memory-dump-window.png").string(), {.frame = true}));
    Click(d, CDumpDialog::kClose);
  });
}

class RestoreWindow : public diagtest::DiagnosticsWindow {
 protected:
  void SetUp() override {
    DiagnosticsWindow::SetUp();
    // Bytes 80 to FF are stored at 0x80, so the range 80 to 100 reads exactly these 128 bytes.
    Poke(0x80, Counting(128, 0x80));
  }
  // Runs the window: types the two addresses, presses Save and waits for
  // the copy to end; a window still open is cancelled. Returns the result
  // and the progress bar's last position.
  std::pair<int, int> SaveWithProgress(const std::string& start, const std::string& end) {
    CDumpSaveDlg window(Scanner());
    const int result = RunModal(window, [&](kit::Dialog& d) {
      auto& restore = static_cast<CDumpSaveDlg&>(d);
      TypeText(d, CDumpSaveDlg::kStart, start);
      TypeText(d, CDumpSaveDlg::kEnd, end);
      Click(d, CDumpSaveDlg::kSave);
      // The copy runs while the window stays modal, so this polls until IsSaving reports false.
      EXPECT_TRUE(kit::testing::WaitUntil([&] { return !restore.IsSaving(); })) << "the copy did not end";
      // After a failure or a cancelled file choice the window stays open. Cancelling it lets
      // RunModal return IDCANCEL.
      if (!d.IsEnded()) {
        EXPECT_TRUE(d.IsEnabled(CDumpSaveDlg::kSave)) << "usable again after a failure";
        Click(d, kit::IDCANCEL);
      }
    });
    // The window object outlives RunModal, so the bar's final position can still be read here.
    return {result, window.GetProgressPos(CDumpSaveDlg::kProgress)};
  }
  int Save(const std::string& start, const std::string& end) { return SaveWithProgress(start, end).first; }
  testsupport::TempDir dir_;
};

TEST_F(RestoreWindow, SavesTheOrderedRangeUnderTheProposedName) {
  const auto path = dir_ / "00000080_00000100.dat";
  TestPrompter prompter;
  prompter.ChooseFile(path.string());
  // The addresses are given reversed and are put in order. The proposed name joins both as eight
  // hex digits with an underscore, and the bar ends at 100.
  EXPECT_EQ(SaveWithProgress("100", "80"), (std::pair<int, int>{kit::IDOK, 100}));
  ASSERT_EQ(prompter.Asked().size(), 1u);
  const kit::FileRequest asked = prompter.Asked()[0].file;
  EXPECT_EQ(asked.mode, kit::FileRequest::Mode::Save);
  EXPECT_EQ(asked.initialPath, "00000080_00000100.dat");
  EXPECT_EQ(asked.filter, CDumpSaveDlg::kFilter);
  EXPECT_EQ(asked.defaultExtension, "DAT");
  EXPECT_EQ(FileBytes(path), Counting(128, 0x80));
  EXPECT_EQ(Setting("Restore", "StartAddress"), "00000080");
  EXPECT_EQ(Setting("Restore", "EndAddress"), "00000100");
  // The key name is used as spelled, and the folder is stored with a trailing slash.
  EXPECT_EQ(Setting("Restore", "InitalDir"), dir_.Path().string() + "/");

  // The next opening proposes the same folder and shows the range.
  prompter.CancelFile();
  CDumpSaveDlg again(Scanner());
  RunModal(again, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetText(CDumpSaveDlg::kStart), "00000080");
    EXPECT_EQ(d.GetText(CDumpSaveDlg::kEnd), "00000100");
    Click(d, CDumpSaveDlg::kSave);
    EXPECT_FALSE(d.IsEnded()) << "a cancelled file choice stays in the window";
    Click(d, kit::IDCANCEL);
  });
  // The second proposal is the full path in the remembered folder, not the bare name.
  EXPECT_EQ(prompter.Asked()[1].file.initialPath, (dir_ / "00000080_00000100.dat").string());
}

// While the copy runs the window cannot be closed or started again; the
// bar follows the bytes written.
TEST_F(RestoreWindow, ALongCopyShowsProgressAndCannotBeInterrupted) {
  const auto path = dir_ / "flash.dat";
  TestPrompter prompter;
  prompter.ChooseFile(path.string());
  CDumpSaveDlg window(Scanner());
  std::vector<int> positions;
  const int result = RunModal(window, [&](kit::Dialog& d) {
    auto& restore = static_cast<CDumpSaveDlg&>(d);
    TypeText(d, CDumpSaveDlg::kStart, "10000000");
    // The range is 0x100000 bytes, which is the file size checked at the end.
    TypeText(d, CDumpSaveDlg::kEnd, "10100000");
    Click(d, CDumpSaveDlg::kSave);
    EXPECT_TRUE(d.IsShown(CDumpSaveDlg::kProgress));
    // During the copy Cancel is disabled. The commands below are delivered directly anyway, and
    // they neither end the window nor start a second copy.
    EXPECT_FALSE(d.IsEnabled(kit::IDCANCEL));
    d.SendCommand(kit::IDCANCEL);
    d.SendCommand(CDumpSaveDlg::kSave);
    EXPECT_FALSE(d.IsEnded()) << "Escape does not end a copy";
    // The wait is up to 60 seconds, and the bar is sampled on every poll so that its positions can
    // be checked to never fall.
    EXPECT_TRUE(kit::testing::WaitUntil(
        [&] {
          positions.push_back(d.GetProgressPos(CDumpSaveDlg::kProgress));
          return !restore.IsSaving();
        },
        60000));
  });
  EXPECT_EQ(result, kit::IDOK);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_EQ(window.GetProgressPos(CDumpSaveDlg::kProgress), 100);
  EXPECT_EQ(std::filesystem::file_size(path), 0x100000u);
  EXPECT_EQ(prompter.Asked().size(), 1u) << "the second Save asked nothing";
}

TEST_F(RestoreWindow, EqualAddressesCreateNoFileButAreRemembered) {
  const auto path = dir_ / "same.dat";
  TestPrompter prompter;
  prompter.ChooseFile(path.string());
  // A prefix and a suffix together are accepted. Equal addresses copy zero bytes, so no file is
  // made, yet both addresses are stored padded to eight digits.
  EXPECT_EQ(Save("0x200h", "200"), kit::IDOK);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(Setting("Restore", "StartAddress"), "00000200");
  EXPECT_EQ(Setting("Restore", "EndAddress"), "00000200");
  EXPECT_EQ(Setting("Restore", "InitalDir"), dir_.Path().string() + "/");
}

TEST_F(RestoreWindow, AnInvalidAddressSendsNothingAndAsksForNoFile) {
  // For each pair one address is unparsable or empty. The expected "Invalid param" message is the
  // only prompt, and the fixture's cancel gives IDCANCEL.
  for (const auto& [start, end] : {std::pair{"10 00", "2000"}, std::pair{"1000", ""}, std::pair{"0x", "10"}}) {
    TestPrompter prompter;
    prompter.ExpectMessage("Invalid param");
    EXPECT_EQ(Save(start, end), kit::IDCANCEL) << start << " - " << end;
    EXPECT_EQ(prompter.Asked().size(), 1u) << "no file dialog";
  }
  EXPECT_EQ(Setting("Restore", "StartAddress"), "<none>");
}

TEST_F(RestoreWindow, AReadThatFailsHalfwayLeavesNoFile) {
  const auto path = dir_ / "half.dat";
  sim::Fault fault;
  fault.match = sim::CommandMatch{0x3B, std::nullopt};
  fault.sense = sim::sense::kHardwareError;
  // Two matching reads pass before the fault fires, so the failure comes after part of the range
  // has already been read.
  fault.passBefore = 2;
  Device().InjectFault(fault);
  TestPrompter prompter;
  // Reply answers the error message that the failure raises.
  prompter.ChooseFile(path.string()).Reply(kit::Answer::Ok);
  EXPECT_EQ(Save("0", "400"), kit::IDCANCEL) << "the window stays open after the failure";
  EXPECT_FALSE(std::filesystem::exists(path));
  // The whole folder is checked, so a partial file under any other name would also fail the test.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path())) << "no partial file anywhere";
  ASSERT_EQ(prompter.MessageTexts().size(), 1u);
  EXPECT_FALSE(prompter.MessageTexts()[0].empty());
  // Addresses are stored only after a copy that succeeds.
  EXPECT_EQ(Setting("Restore", "StartAddress"), "<none>");
}

TEST_F(RestoreWindow, AFileThatCannotBeCreatedIsReported) {
  TestPrompter prompter;
  // The parent folder does not exist, so the file cannot be created, and the message must name the
  // file.
  prompter.ChooseFile((dir_ / "missing" / "m.dat").string()).Reply(kit::Answer::Ok);
  EXPECT_EQ(Save("0", "100"), kit::IDCANCEL);
  ASSERT_EQ(prompter.MessageTexts().size(), 1u);
  EXPECT_NE(prompter.MessageTexts()[0].find("m.dat"), std::string::npos) << prompter.MessageTexts()[0];
}

}  // namespace
