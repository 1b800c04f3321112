// The scanning window offscreen on the virtual scanner: the option and the
// 8-bit scan on its worker, closing by itself after success, the error and
// "&Close" after a failure. The main window's "&Light Adjustment by
// Plate..." with its two prompts. Also the window's screenshot.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/AccessCodeLevel.h"
#include "kit/RenderToPng.h"
#include "kit/testing/GTestKit.h"
#include "scanner/AdjustData.h"
#include "support/DocsPictures.h"
#include "support/TempDir.h"
#include "testscan/CScanningDlg.h"
#include "ui/CLumoToolDlg.h"
#include "ui/ServiceFunctions.h"
#include "windows/ShellTestBench.h"

namespace {

using kit::testing::Click;
using kit::testing::RunModal;
using kit::testing::ScriptNextModal;
using kit::testing::TestPrompter;
using kit::testing::WaitUntil;

// Every test gets its own temporary directory and virtual bench. SetUp asserts that Connect
// returns 1, and a fatal failure there skips the test body, so no scan runs against an unconnected
// scanner.
class ScanningWindow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(bench_.Connect(), 1); }

  // A shading sheet laid into the path: the references and the scan both
  // see it.
  void LayInShadingSheet() {
    // Placing the sheet leaves the feeder empty; LoadPaper(1, ...) puts one sheet there, and the
    // invalid-colour test later finds exactly that one sheet still in the feeder.
    bench_.Device().PlaceSheetInPath(sim::Media::ShadingSheet);
    bench_.Device().LoadPaper(1, sim::Media::ShadingSheet);
  }

  // Called between constructing the window and RunModal. The window shows the parameters in its
  // fields: simplex 1 reads "Simplex" and 0 "Duplex"; colourFlag 1 reads "Gray" and 0 "Color".
  // firstModeSwitch is set on the bench's scanner, not on the window.
  void Prepare(CScanningDlg& window, int stepCode, int simplex, int colourFlag) {
    window.SetSavePath(dir_.Path() / "scan.bmp");
    window.Params().resolution = 300;
    window.Params().stepCode = stepCode;
    window.Params().simplex = simplex;
    window.Params().colourFlag = colourFlag;
    bench_.Scanner().firstModeSwitch = 1;
  }

  testsupport::TempDir dir_;
  shelltest::VirtualBench bench_;
};

// The fields are read while the worker is still scanning, which is why Close must still be
// disabled. The window then ends by itself with result 1, and the test allows up to 120000 ms for
// that.
TEST_F(ScanningWindow, ShowsItsFieldsAndClosesItselfAfterTheScan) {
  LayInShadingSheet();
  TestPrompter prompter;
  // A scan with shading ends by asking for the shading sheet to be taken out, so the prompter is
  // told to expect that message.
  prompter.ExpectMessage("remove shading sheet");
  CScanningDlg window(bench_.Scanner());
  Prepare(window, ShadingTestScan::kScanWithShading, 1, 1);
  const int result = RunModal(window, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetText(CScanningDlg::kColour), "Gray");
    EXPECT_EQ(d.GetText(CScanningDlg::kSides), "Simplex");
    EXPECT_EQ(d.GetText(CScanningDlg::kResolution), "300");
    EXPECT_FALSE(d.IsEnabled(CScanningDlg::kClose));
    EXPECT_TRUE(WaitUntil([&] { return d.IsEnded(); }, 120000));
  });
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(window.Failed());
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "scan.bmp"));
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "shading" / "white.txt")) << "beside the save path";
}

// A failed scan also ends with result 1 once Close is clicked, so only Failed() tells the two
// outcomes apart.
TEST_F(ScanningWindow, AFailureStaysOnScreenUntilClose) {
  TestPrompter prompter;  // no paper anywhere: the scan fails at its start
  CScanningDlg window(bench_.Scanner());
  Prepare(window, ShadingTestScan::kNoOption, 0, 0);
  const int result = RunModal(window, [&](kit::Dialog& d) {
    // Close turning enabled is the sign that the worker has given up. ASSERT returns from the
    // script at once if that never happens, so Close is not clicked on a window that is still
    // running.
    ASSERT_TRUE(WaitUntil([&] { return d.IsEnabled(CScanningDlg::kClose); }, 60000));
    EXPECT_FALSE(d.IsEnded());
    EXPECT_FALSE(d.GetText(CScanningDlg::kMessage).empty());
    EXPECT_EQ(d.GetText(CScanningDlg::kColour), "Color");
    EXPECT_EQ(d.GetText(CScanningDlg::kSides), "Duplex");
    Click(d, CScanningDlg::kClose);
  });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(window.Failed());
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "scan.bmp"));
}

// colourFlag 2 is neither Gray (1) nor Color (0). The window refuses it with "invalid color mode".
TEST_F(ScanningWindow, AnInvalidColourFlagIsShownAndNothingIsScanned) {
  LayInShadingSheet();
  TestPrompter prompter;
  CScanningDlg window(bench_.Scanner());
  Prepare(window, ShadingTestScan::kNoOption, 1, 2);
  RunModal(window, [&](kit::Dialog& d) {
    ASSERT_TRUE(WaitUntil([&] { return d.IsEnabled(CScanningDlg::kClose); }, 60000));
    EXPECT_EQ(d.GetText(CScanningDlg::kMessage), "invalid color mode");
    Click(d, CScanningDlg::kClose);
  });
  // One sheet is still in the feeder, the same count LoadPaper put there, so the refusal came
  // before any paper moved.
  EXPECT_EQ(bench_.Device().GetStatus().sheetsInFeeder, 1);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "scan.bmp"));
}

TEST_F(ScanningWindow, RendersForTheDocs) {
  // A gray duplex scan of a shading sheet at 300 dpi with the references of
  // "scan with shading"; the window is pictured as the scan ends.
  LayInShadingSheet();
  TestPrompter prompter;
  prompter.ExpectMessage("remove shading sheet");
  CScanningDlg window(bench_.Scanner());
  Prepare(window, ShadingTestScan::kScanWithShading, 0, 1);
  RunModal(window, [&](kit::Dialog& d) {
    // ASSERT, so no picture is taken of a window that is still scanning.
    ASSERT_TRUE(WaitUntil([&] { return d.IsEnded(); }, 120000));
    EXPECT_TRUE(kit::RenderToPng(d, testsupport::DocsPicturePath("scanning-window.png").string(), {.frame = true}));
  });
}

// TMPDIR points at the test directory so that the two .dat files checked at the end land there.
// The admin level is needed for the Plate button to be shown.
TEST_F(ScanningWindow, LightAdjustmentByPlateAsksForThePlateAndThenForAClearPath) {
  setenv("TMPDIR", dir_.Path().c_str(), 1);
  SetUserLevel(kUserLevelAdmin);
  TestPrompter prompter;
  prompter.ExpectMessage("白板を入れて").ExpectMessage("搬送路をクリアにして");
  CLumoToolDlg window(bench_.Scanner(), DefaultServiceFunctions());
  RunModal(window, [&](kit::Dialog& d) {
    ASSERT_TRUE(d.IsShown(CLumoToolDlg::kPlate));
    // The plate function runs its wait window modally inside the click, so the script has to be
    // queued before Click. It allows up to 300000 ms for the window to end.
    ScriptNextModal([](kit::Dialog& wait) { EXPECT_TRUE(WaitUntil([&] { return wait.IsEnded(); }, 300000)); });
    Click(d, CLumoToolDlg::kPlate);
    d.EndDialog(kit::IDCANCEL);
  });
  // The user level and TMPDIR are process-wide, so they are put back before the checks, and later
  // tests do not inherit them.
  SetUserLevel(kUserLevelNone);
  unsetenv("TMPDIR");
  const std::vector<kit::testing::AskedPrompt> asked = prompter.Asked();
  ASSERT_GE(asked.size(), 2u);
  // asked[0] is the first of the two expected prompts, and it has an empty title.
  EXPECT_EQ(asked[0].message.title, "");
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "Dokotai.dat"));
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "DokotaiRaw.dat"));
}

}  // namespace
