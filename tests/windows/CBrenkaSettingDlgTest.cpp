// The test-image settings window offscreen on the virtual scanner: the
// choices it copies into the scan settings, the refusals of the test scans
// and the 8-bit scan with "only get shading data". Also its screenshot.
#include <filesystem>
#include <string>
#include <vector>

#include "kit/RenderToPng.h"
#include "kit/testing/GTestKit.h"
#include "platform/SettingsStore.h"
#include "support/DocsPictures.h"
#include "support/TempDir.h"
#include "testscan/CBrenkaSettingDlg.h"
#include "testscan/CScanningDlg.h"
#include "ui/CAdjustmentDlg.h"
#include "windows/ShellTestBench.h"

namespace {

using B = CBrenkaSettingDlg;
using kit::testing::Choose;
using kit::testing::Click;
using kit::testing::RunModal;
using kit::testing::ScriptNextModal;
using kit::testing::TestPrompter;
using kit::testing::WaitUntil;

// Each test gets a temporary folder for chosen files and a connected virtual scanner; windows copy
// their choices into that scanner's settings.
class BrenkaWindow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(bench_.Connect(), 1); }

  // A runner that offers a report stays open at its end until closed.
  static void WaitForTheEnd(kit::Dialog& d) {
    // Only the adjustment runner can stay open with Close shown. Any other window, such as the
    // scanning window, is only waited on until it ends by itself.
    const bool runner = dynamic_cast<CAdjustmentDlg*>(&d) != nullptr;
    EXPECT_TRUE(WaitUntil([&] { return d.IsEnded() || (runner && d.IsShown(CAdjustmentDlg::kClose)); }, 120000));
    // When the wait ended on Close being shown, it is clicked so the modal run returns.
    if (!d.IsEnded()) {
      Click(d, CAdjustmentDlg::kClose);
    }
  }

  testsupport::TempDir dir_;
  shelltest::VirtualBench bench_;
};

TEST_F(BrenkaWindow, PixelOrderSettingsOpenWithTheSideListDisabledOnDuplex) {
  // The starting values are chosen so that each one must be changed by the window when it opens or
  // by the clicks that follow.
  CScannerLumo& scanner = bench_.Scanner();
  scanner.rgbValue = 32;
  scanner.scanningSide = 1;
  scanner.composition = 2;
  scanner.xResolution = 240;
  scanner.imageSwitches.fill(2);
  TestPrompter prompter;
  B window(scanner);
  const int result = RunModal(window, [&](kit::Dialog& d) {
    EXPECT_FALSE(d.IsEnabled(B::kSideList));
    EXPECT_EQ(d.GetText(B::kSideList), "Duplex");
    // Opening with the side list disabled sets scanningSide to simplex, yet the list shows
    // "Duplex"; OK then stores 1 again to match what was shown.
    EXPECT_EQ(scanner.scanningSide, 0) << "set to simplex while the list is disabled";
    // 240 dpi matches no entry, so the list falls back to showing "100".
    EXPECT_EQ(d.GetText(B::kResolutionList), "100") << "240 dpi is none of the entries";
    EXPECT_EQ(d.GetCheck(B::kGrayRadio), 1);
    EXPECT_EQ(d.GetCheck(B::kNoOption), 1);
    EXPECT_FALSE(d.IsEnabled(B::kAnapro));
    Click(d, B::kColourRadio);
    Choose(d, B::kResolutionList, 2);
    // ColourFlag is read back from the radios only when a resolution is picked, so after clicking
    // colour it is still 0 here.
    EXPECT_EQ(static_cast<B&>(d).ColourFlag(), 0) << "read back when a resolution is picked";
    Click(d, B::kOk);
  });
  EXPECT_EQ(result, kit::IDOK);
  EXPECT_EQ(scanner.rgbValue, 16);
  EXPECT_EQ(scanner.scanningSide, 1) << "\"Duplex\" was shown";
  EXPECT_EQ(scanner.composition, 5);
  EXPECT_EQ(scanner.samplesPerPixel, 3);
  EXPECT_EQ(scanner.xResolution, 300);
  // Starting from every switch set to 2, the colour OK clears every other one, giving 0, 2, 0, 2,
  // 0, 2.
  EXPECT_EQ(scanner.imageSwitches, (std::array<std::uint8_t, 6>{0, 2, 0, 2, 0, 2}));
}

TEST_F(BrenkaWindow, TheTiffTestScanRefusesDuplexAndCancelKeepsTheChoices) {
  CScannerLumo& scanner = bench_.Scanner();
  scanner.rgbValue = 16;
  scanner.scanningSide = 0;
  TestPrompter prompter;
  prompter.ExpectMessage("Duplex is not support");
  B window(scanner);
  RunModal(window, [&](kit::Dialog& d) {
    // Side entry 0 is Duplex, which the TIFF test scan refuses with a message and no file dialog;
    // the later check shows it maps to scanningSide 1.
    Choose(d, B::kSideList, 0);
    Click(d, B::kGrayRadio);
    Choose(d, B::kResolutionList, 3);
    Click(d, B::kTestScan);
    Click(d, B::kCancel);
  });
  // Cancel does not undo choices already copied: Duplex gives side 1, entry 3 gives 600 dpi and
  // gray gives composition 2.
  EXPECT_EQ(scanner.scanningSide, 1);
  EXPECT_EQ(scanner.xResolution, 600);
  EXPECT_EQ(scanner.composition, 2);
  EXPECT_TRUE(prompter.Asked().size() == 1u) << "no file dialog";
}

TEST_F(BrenkaWindow, TheTiffTestScanRunsInTheRunnerAndRemembersTheFile) {
  CScannerLumo& scanner = bench_.Scanner();
  scanner.rgbValue = 16;
  scanner.scanningSide = 0;
  scanner.xResolution = 300;
  bench_.Device().LoadPaper(1);
  const std::string file = (dir_.Path() / "scan.tif").string();
  TestPrompter prompter;
  prompter.ChooseFile(file);
  B window(scanner);
  RunModal(window, [&](kit::Dialog& d) {
    // The runner opened by the test scan is scripted before the click, since the click blocks
    // until that window has been dealt with.
    ScriptNextModal(WaitForTheEnd);
    Click(d, B::kTestScan);
    Click(d, B::kCancel);
  });
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(window.LastTiffPath(), file);
  // The chosen path is kept both on the window and in the settings store under the empty section
  // and kFileEntry.
  EXPECT_EQ(platform::SettingsStore::Instance().GetString("", B::kFileEntry, ""), file);
  EXPECT_EQ(prompter.Asked()[0].file.filter, "Tiff File(*.TIF)|*.tif|All Files(*.*)|*.*||");
}

TEST_F(BrenkaWindow, AllAdjustWarnsWhenASideEndsOutsideItsBand) {
  // Covered glass lets a little light back: the sequence runs to its end
  // with its values at their limits and a dim white on both sides.
  sim::Faults faults;
  faults.glassCovered = {true, true};
  bench_.Device().SetImagingFaults(faults);
  CScannerLumo& scanner = bench_.Scanner();
  scanner.xResolution = 600;
  TestPrompter prompter;
  // The Ok reply answers the single warning that follows the sequence.
  prompter.Reply(kit::Answer::Ok);
  B window(scanner);
  RunModal(window, [&](kit::Dialog& d) {
    ScriptNextModal(WaitForTheEnd);
    Click(d, B::kAllAdjust);
    Click(d, B::kCancel);
  });
  const std::vector<std::string> texts = prompter.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  // The one message starts with the front side's white and holds the back side's white on a later
  // line, with a warning icon.
  EXPECT_EQ(texts[0].rfind("front: white ", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find("\nback: white "), std::string::npos) << texts[0];
  EXPECT_EQ(prompter.Asked()[0].message.icon, kit::Icon::Warning);
}

TEST_F(BrenkaWindow, TestScan2WithOnlyShadingDataTakesTheReferencesAndWritesNoImage) {
  CScannerLumo& scanner = bench_.Scanner();
  scanner.rgbValue = 16;
  scanner.scanningSide = 0;
  scanner.xResolution = 300;
  scanner.composition = 2;
  // A shading sheet is already in the path, so the scan can take the references; the two expected
  // prompts ask for that sheet and then for its removal.
  bench_.Device().PlaceSheetInPath(sim::Media::ShadingSheet);
  const std::filesystem::path file = dir_.Path() / "scan.bmp";
  TestPrompter prompter;
  prompter.ChooseFile(file.string());
  prompter.ExpectMessage("set front shade sheet").ExpectMessage("remove shading Sheet");
  B window(scanner);
  int scanningResult = 0;
  RunModal(window, [&](kit::Dialog& d) {
    Click(d, B::kOnlyShadingData);
    // Ticking "only get shading data" must switch the step code to 22 before the scan starts.
    EXPECT_EQ(static_cast<B&>(d).StepCode(), 22);
    ScriptNextModal([&](kit::Dialog& scanning) {
      EXPECT_EQ(scanning.GetText(CScanningDlg::kSides), "Simplex");
      EXPECT_EQ(scanning.GetText(CScanningDlg::kColour), "Gray");
      WaitForTheEnd(scanning);
      scanningResult = scanning.Result();
    });
    Click(d, B::kTestScan2);
    Click(d, B::kCancel);
  });
  // The scanning window ends with 1 and writes no BMP, but the reference data goes to a shading
  // folder beside the chosen file.
  EXPECT_EQ(scanningResult, 1);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "shading" / "afterokushiro.txt"));
}

TEST_F(BrenkaWindow, ACancelledFileDialogOnlySetsTheFirstModeSwitch) {
  CScannerLumo& scanner = bench_.Scanner();
  scanner.rgbValue = 16;
  scanner.firstModeSwitch = 0;
  TestPrompter prompter;
  prompter.CancelFile();
  B window(scanner);
  tagSETTING before;
  RunModal(window, [&](kit::Dialog& d) {
    // The record is captured after the window has opened, so changes made while opening are left
    // out of the comparison.
    before = scanner.Record();
    Click(d, B::kTestScan2);
    Click(d, B::kCancel);
  });
  EXPECT_EQ(scanner.firstModeSwitch, 1);
  tagSETTING after = scanner.Record();
  // Only firstModeSwitch is copied over from before, so a change to any other field makes the
  // records differ.
  after.firstModeSwitch = before.firstModeSwitch;
  EXPECT_EQ(after, before);
  EXPECT_EQ(prompter.Asked()[0].file.filter, "Bmp File(*.bmp)|*.bmp|All Files(*.*)|*.*||");
}

TEST_F(BrenkaWindow, RendersForTheDocs) {
  bench_.Scanner().rgbValue = 16;
  bench_.Scanner().scanningSide = 1;
  bench_.Scanner().xResolution = 300;
  bench_.Scanner().composition = 5;
  TestPrompter prompter;
  B window(bench_.Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_TRUE(
        kit::RenderToPng(d, testsupport::DocsPicturePath("test-image-settings-window.png").string(), {.frame = true}));
    Click(d, B::kCancel);
  });
}

}  // namespace
