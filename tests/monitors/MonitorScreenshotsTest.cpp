// The monitor windows as a newcomer sees them on a fresh virtual scanner and
// a fresh profile, live: the pictures in docs/ are these renders.
#include "app/AccessCodeLevel.h"
#include "kit/RenderToPng.h"
#include "monitors/CADConDlg.h"
#include "monitors/CAnalogDlg.h"
#include "monitors/CAnalogUSSExDlg.h"
#include "monitors/CDCONCheckDlg.h"
#include "monitors/CMoniSnsDlg.h"
#include "support/DocsPictures.h"
#include "windows/DiagnosticsBench.h"

namespace {

using kit::testing::Choose;
using kit::testing::Click;
using kit::testing::FireTimer;
using kit::testing::RunModal;
using kit::testing::WaitUntil;

// Render writes a framed PNG of the dialog to the docs picture path of that name and reports the
// name if the write fails.
class MonitorPictures : public diagtest::DiagnosticsWindow {
 protected:
  static void Render(kit::Dialog& d, const char* name) {
    EXPECT_TRUE(kit::RenderToPng(d, testsupport::DocsPicturePath(name).string(), {.frame = true})) << name;
  }
};

TEST_F(MonitorPictures, SensorMonitorRendersForTheDocs) {
  {
    // The settings are written under the lock, and the block releases it before the window is
    // built.
    const auto lock = Scanner().LockSettings();
    Scanner().xResolution = 300;
    Scanner().samplesPerPixel = 3;
  }
  CMoniSnsDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    auto& monitor = static_cast<CMoniSnsDlg&>(d);
    // The LED values are fetched before monitoring starts; after two frames, firing the draw timer
    // updates the display before the render.
    Click(d, CMoniSnsDlg::kGetLed);
    Click(d, CMoniSnsDlg::kMonitor);
    ASSERT_TRUE(WaitUntil([&] { return monitor.FramesDrawn() >= 2; }, 60000));
    FireTimer(d, CMoniSnsDlg::kDrawTimer);
    // Three samples per pixel give colour statistics, so the front text starts with the red line.
    EXPECT_EQ(d.GetText(CMoniSnsDlg::kFrontStatistics).rfind("R : ", 0), 0u);
    Render(d, "sensor-monitor-window.png");
    Click(d, kit::IDCANCEL);
  });
}

TEST_F(MonitorPictures, AdConverterMonitorRendersForTheDocs) {
  CADConDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    // One read tick fills the converter values before the picture is taken.
    FireTimer(d, CADConDlg::kReadTimer);
    Render(d, "ad-converter-monitor-window.png");
    Click(d, CADConDlg::kClose);
  });
}

TEST_F(MonitorPictures, UssPageRendersForTheDocs) {
  // A sheet in the path lets the USS page show a sonic field value, and the render waits until it
  // does.
  Device().PlaceSheetInPath();
  CAnalogDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    auto& analog = static_cast<CAnalogDlg&>(d);
    ASSERT_TRUE(WaitUntil([&] { return !analog.UssPage().GetText(CAnalogUSSExDlg::kSonicField).empty(); }));
    Render(d, "analog-uss-window.png");
    Click(d, CAnalogDlg::kClose);
  });
}

TEST_F(MonitorPictures, DconCheckRendersForTheDocs) {
  // The Start key is held while the check runs so the sensor word is not zero; it is released
  // after the window closes.
  Device().HoldKey(sim::PanelKey::Start);
  CDCONCheckDlg window(Scanner(), kUserLevelAdmin);
  RunModal(window, [&](kit::Dialog& d) {
    auto& dcon = static_cast<CDCONCheckDlg&>(d);
    // The picture timer draws the current state, and the front and green buttons pick the view
    // that is rendered.
    ASSERT_TRUE(WaitUntil([&] { return dcon.SensorWord() != 0; }));
    FireTimer(d, CDCONCheckDlg::kPictureTimer);
    Click(d, CDCONCheckDlg::kFront);
    Click(d, CDCONCheckDlg::kGreen);
    Render(d, "dcon-check-window.png");
    Click(d, CDCONCheckDlg::kClose);
  });
  Device().ReleaseKey(sim::PanelKey::Start);
}

}  // namespace
