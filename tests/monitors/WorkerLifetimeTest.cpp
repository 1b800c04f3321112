// The monitors' workers under use: settings, colour and bars changed while
// captures run, windows opened and closed while their workers read. Every
// worker ends and is joined with its window (the sanitizer build sees any
// use of a freed window or a leak).
#include <chrono>

#include "app/AccessCodeLevel.h"
#include "monitors/CAnalogDlg.h"
#include "monitors/CDCONCheckDlg.h"
#include "monitors/CMoniSnsDlg.h"
#include "windows/DiagnosticsBench.h"

namespace {

using kit::ScrollCode;
using kit::testing::Choose;
using kit::testing::Click;
using kit::testing::ProcessEvents;
using kit::testing::RunModal;
using kit::testing::Scroll;
using kit::testing::WaitUntil;

class WorkerLifetime : public diagtest::DiagnosticsWindow {};

TEST_F(WorkerLifetime, TheSensorMonitorTakesChangesWhileItRunsAndEndsCleanly) {
  {
    const auto lock = Scanner().LockSettings();
    Scanner().xResolution = 300;
  }
  CMoniSnsDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    auto& monitor = static_cast<CMoniSnsDlg&>(d);
    Click(d, CMoniSnsDlg::kMonitor);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int round = 0;
    while (std::chrono::steady_clock::now() < end) {
      Choose(d, CMoniSnsDlg::kResolution, round % 2 == 0 ? 3 : 2);  // 600, 300
      Choose(d, CMoniSnsDlg::kColour, round % 3 == 0 ? 0 : 1);
      Scroll(d, 1002, ScrollCode::ThumbPosition, 100 + round * 10);
      Scroll(d, 1008, ScrollCode::PageDown);
      const std::uint64_t frames = monitor.FramesDrawn();
      ASSERT_TRUE(WaitUntil([&] { return monitor.FramesDrawn() > frames; }, 60000)) << "round " << round;
      ++round;
    }
    // Off and on again, then closing while it runs.
    Click(d, CMoniSnsDlg::kMonitor);
    EXPECT_FALSE(monitor.IsMonitoring());
    Click(d, CMoniSnsDlg::kMonitor);
    ProcessEvents();
    Click(d, kit::IDCANCEL);
  });
  EXPECT_FALSE(window.IsMonitoring());
  EXPECT_NE(Scanner().xResolution, 0);
}

TEST_F(WorkerLifetime, AnalogAndDconWindowsOpenAndCloseWhileTheirWorkersRead) {
  for (int i = 0; i < 5; ++i) {
    CAnalogDlg analog(Scanner());
    RunModal(analog, [&](kit::Dialog& d) {
      auto& monitor = static_cast<CAnalogDlg&>(d);
      ASSERT_TRUE(WaitUntil([&] { return monitor.Readings() > 0; }));
      Click(d, CAnalogDlg::kClose);
    });
    CDCONCheckDlg dcon(Scanner(), kUserLevelService);
    RunModal(dcon, [&](kit::Dialog& d) {
      Click(d, CDCONCheckDlg::kFront);
      Click(d, CDCONCheckDlg::kRed);
      Click(d, CDCONCheckDlg::kFeedStart);
      Choose(d, CDCONCheckDlg::kFeedSpeed, i % 5);
      Click(d, CDCONCheckDlg::kClose);
    });
  }
  // A worker that meets an unplugged scanner ends too.
  CAnalogDlg analog(Scanner());
  RunModal(analog, [&](kit::Dialog& d) {
    Device().Unplug();
    ProcessEvents();
    Click(d, CAnalogDlg::kClose);
  });
  Device().Plug();
}

}  // namespace
