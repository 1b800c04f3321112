// The adjustment runner window offscreen on the virtual scanner: its result,
// the numbered progress text, the feed timer run by the worker's messages,
// and closing while a sheet is being fed. Also the screenshot for the
// README.
#include <QImage>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "adjust/SensorAdjustment.h"
#include "kit/RenderToPng.h"
#include "kit/testing/GTestKit.h"
#include "link/CCmdError.h"
#include "support/DocsPictures.h"
#include "support/TempDir.h"
#include "ui/CAdjustmentDlg.h"
#include "windows/ShellTestBench.h"

namespace {

using kit::testing::Click;
using kit::testing::RunModal;
using kit::testing::TestPrompter;
using kit::testing::WaitUntil;

// Every test starts from a bench whose Connect returned 1, so bench_ holds a connected virtual
// scanner; each window under test and each check on the device go through this one bench.
class AdjustmentWindow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(bench_.Connect(), 1); }

  // A feed that never ends on its own: the sheet never reaches the feed
  // sensor and the time-out is ten minutes.
  void FeedForever(CAdjustmentDlg& window) {
    bench_.Device().LoadPaper(1);
    sim::Faults faults;
    // Holding the feed sensor bit stuck off means the loaded sheet is never seen, so FeedSheet can
    // only end by its time-out or by a stop from the window.
    faults.stuckOffBits = kFeedSensorMask;
    bench_.Device().SetImagingFaults(faults);
    // The routine captures the window by reference and calls window.Run() from the worker, so the
    // window must outlive the run; each test here waits for the end before leaving scope.
    window.SetCustomRoutine([&window](CScanner& scanner) {
      scanner.ShowStatus("Regist Adjustment");
      window.Run().FeedSheet(600000, kFeedSensorMask);
    });
  }

  static int RunUntilClosed(CAdjustmentDlg& window) {
    // The script does nothing but wait up to 20000 ms for the window to end itself, and the value
    // returned is the window's result as RunModal gives it.
    return RunModal(window, [](kit::Dialog& d) {
      EXPECT_TRUE(WaitUntil([&] { return d.IsEnded(); }, 20000)) << "the runner did not close";
    });
  }

  shelltest::VirtualBench bench_;
};

TEST_F(AdjustmentWindow, ShowsTheNumberedProgressAndClosesWithOneAfterTheWork) {
  TestPrompter prompter;
  std::atomic<bool> seen{false};
  CAdjustmentDlg window(bench_.Scanner());
  window.SetRunNumber(2);
  // Two status texts are shown in a row, and the routine then blocks until the script sets seen.
  // This keeps the window open until the progress text has been checked.
  window.SetCustomRoutine([&](CScanner& scanner) {
    scanner.ShowStatus("first");
    scanner.ShowStatus("Regist Adjustment");
    WaitUntil([&] { return seen.load(); }, 20000);
  });
  const int result = RunModal(window, [&](kit::Dialog& d) {
    // With run number 2 the expected text is the prefix "No.2", a blank line, then only "Regist
    // Adjustment"; the earlier "first" must no longer appear.
    EXPECT_TRUE(WaitUntil([&] { return d.GetText(CAdjustmentDlg::kProgressText) == "No.2\n\nRegist Adjustment"; }))
        << "only the last text, after the prefix";
    EXPECT_FALSE(d.IsShown(CAdjustmentDlg::kPicture));
    // Setting seen releases the routine, so the work ends and the window closes by itself with 1.
    seen = true;
    EXPECT_TRUE(WaitUntil([&] { return d.IsEnded(); }, 20000));
  });
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(prompter.Asked().empty());
}

TEST_F(AdjustmentWindow, AnErrorIsShownAndGivesTwo) {
  TestPrompter prompter;
  prompter.ExpectMessage("Adjustment failed.");
  CAdjustmentDlg window(bench_.Scanner());
  // A CCmdError thrown from the routine must reach the prompter as exactly its own text and end
  // the window with 2.
  window.SetCustomRoutine([](CScanner&) { throw CCmdError(std::string("Adjustment failed.")); });
  EXPECT_EQ(RunUntilClosed(window), 2);
}

TEST_F(AdjustmentWindow, TheFeedTimerStartedByTheWorkerEndsAStuckFeed) {
  // The time-out runs on the platform clock: at time scale 0 it passes
  // once the feed loop's paced polls have added up to it.
  TestPrompter prompter;
  prompter.ExpectMessage(kFeedTimeoutText);
  bench_.Device().LoadPaper(1);
  sim::Faults faults;
  faults.stuckOffBits = kFeedSensorMask;
  bench_.Device().SetImagingFaults(faults);
  CAdjustmentDlg window(bench_.Scanner());
  // fed starts at -1, so reading 0 afterwards proves FeedSheet returned 0 rather than never
  // running.
  int fed = -1;
  // A 1000 time-out against a sensor held off: the feed timer, not the routine, has to end the
  // feed, and the time-out message is expected.
  window.SetCustomRoutine([&](CScanner&) { fed = window.Run().FeedSheet(1000, kFeedSensorMask); });
  EXPECT_EQ(RunUntilClosed(window), 2);
  EXPECT_EQ(fed, 0);
  // After a timed-out feed the main motor must have been stopped.
  EXPECT_FALSE(bench_.Device().GetStatus().mechanics.mainMotor.running);
}

TEST_F(AdjustmentWindow, ClosingDuringAFeedStopsAndJoinsTheWorker) {
  // Each case pairs a way to close the window with the result it must give: Escape yields 2, while
  // EndDialog passes IDCANCEL straight through.
  struct Case {
    const char* name;
    std::function<void(kit::Dialog&)> close;
    int result;
  };
  const Case cases[] = {
      {"Escape", [](kit::Dialog& d) { kit::testing::PressKey(d, Qt::Key_Escape); }, 2},
      {"the window ended from outside", [](kit::Dialog& d) { d.EndDialog(kit::IDCANCEL); }, kit::IDCANCEL},
  };
  for (const Case& c : cases) {
    // Both cases share one bench but build a fresh prompter and window, so the paper is removed at
    // the end of each pass for the next FeedForever to load anew.
    SCOPED_TRACE(c.name);
    TestPrompter prompter;
    CAdjustmentDlg window(bench_.Scanner());
    FeedForever(window);
    const int result = RunModal(window, [&](kit::Dialog& d) {
      // An ASSERT here returns only from the script lambda. The timer being active shows that the
      // worker's message has reached the window and the feed is under way.
      ASSERT_TRUE(WaitUntil([&] { return d.IsTimerActive(CAdjustmentDlg::kFeedTimer); }))
          << "the worker's message started the feed timer";
      EXPECT_TRUE(window.IsWorkerRunning());
      c.close(d);
      EXPECT_TRUE(WaitUntil([&] { return d.IsEnded(); }, 20000));
    });
    EXPECT_EQ(result, c.result);
    // Once the window has ended the worker must be joined, the motor stopped and no message asked.
    EXPECT_FALSE(window.IsWorkerRunning()) << "joined";
    EXPECT_FALSE(bench_.Device().GetStatus().mechanics.mainMotor.running);
    EXPECT_TRUE(prompter.Asked().empty()) << "a stop shows nothing";
    bench_.Device().RemovePaper();
  }
}

// docs/adjustment-runner.png: the runner of All Adjustment's first step
// while the sheet is being fed.
TEST_F(AdjustmentWindow, RendersForTheDocs) {
  TestPrompter prompter;
  CAdjustmentDlg window(bench_.Scanner());
  window.SetRunNumber(1);
  FeedForever(window);
  RunModal(window, [&](kit::Dialog& d) {
    ASSERT_TRUE(WaitUntil([&] { return d.IsTimerActive(CAdjustmentDlg::kFeedTimer); }));
    ASSERT_TRUE(WaitUntil([&] { return !d.GetText(CAdjustmentDlg::kProgressText).empty(); }));
    // Rendering to an image first checks that the frame has a real width before the PNG is
    // written.
    const QImage image = kit::RenderToImage(d, {.frame = true});
    EXPECT_GT(image.width(), 100);
    EXPECT_TRUE(kit::RenderToPng(d, testsupport::DocsPicturePath("adjustment-runner.png").string(), {.frame = true}));
    // Escape stops the endless feed, and waiting for the end joins the worker before the window
    // goes out of scope.
    kit::testing::PressKey(d, Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([&] { return d.IsEnded(); }, 20000));
  });
}

// With a report asked for, the runner stays open at the end: the report of
// the sensor adjustment is saved where the operator says, and Close gives
// the run's result. docs/adjustment-runner-report.png shows that end.
TEST_F(AdjustmentWindow, OffersTheReportWhenItEndsAndRendersForTheDocs) {
  testsupport::TempDir dir;
  CScannerLumo& scanner = bench_.Scanner();
  // These are the settings the test-image window writes for colour at resolution entry 2: 300 dpi,
  // 3 samples, composition 5, rgbValue 16.
  scanner.xResolution = 300;
  scanner.samplesPerPixel = 3;
  scanner.composition = 5;
  scanner.rgbValue = 16;
  sim::Faults faults;
  faults.deadLed[1][2] = true;  // back blue
  bench_.Device().SetImagingFaults(faults);
  TestPrompter prompter;
  // The dead back-blue LED has to surface as this message, and the chosen file is what Save Report
  // writes to.
  prompter.ExpectMessage("White Level Error - Back");
  prompter.ChooseFile((dir / "runner.html").string());
  CAdjustmentDlg window(scanner);
  window.EnableReport(AdjustmentRecord::Kind::Sensors, "Sensor Adjustment");
  window.SetCustomRoutine([](CScanner& s) { SensorAdjustment(s); });
  const int result = RunModal(window, [&](kit::Dialog& d) {
    // The adjustment runs for real on the virtual device, so the wait for Close is allowed 120000
    // ms.
    ASSERT_TRUE(WaitUntil([&] { return d.IsShown(CAdjustmentDlg::kClose); }, 120000));
    EXPECT_FALSE(d.IsEnded()) << "waits for Close";
    EXPECT_TRUE(d.IsShown(CAdjustmentDlg::kSaveReport));
    EXPECT_EQ(d.GetText(CAdjustmentDlg::kProgressText), "The adjustment failed.");
    EXPECT_TRUE(
        kit::RenderToPng(d, testsupport::DocsPicturePath("adjustment-runner-report.png").string(), {.frame = true}));
    // Save Report is clicked before Close, since the window ends on Close.
    Click(d, CAdjustmentDlg::kSaveReport);
    Click(d, CAdjustmentDlg::kClose);
  });
  EXPECT_EQ(result, 2);
  ASSERT_TRUE(std::filesystem::exists(dir / "runner.html"));
  std::ifstream in(dir / "runner.html");
  const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(html.find("The adjustment failed: White Level Error - Back"), std::string::npos);
  const auto row = html.find("<td>white back blue (dark-corrected)</td>");
  ASSERT_NE(row, std::string::npos);
  // The search runs from the row start up to the next </tr>, so NG must appear in the same row as
  // the back-blue white line and not anywhere else.
  EXPECT_NE(html.substr(row, html.find("</tr>", row) - row).find(">NG<"), std::string::npos);
  // A levels picture for the back blue channel is saved beside the HTML file and must load as a
  // valid image.
  EXPECT_FALSE(QImage(QString::fromStdString((dir / "levels-back-blue.png").string())).isNull());
  ASSERT_TRUE(window.Record().has_value());
  EXPECT_FALSE(window.Record()->before.white.empty()) << "the lines before the run";
}

// With no report enabled, an empty routine ends the window with 1 on its own, and no record is
// kept.
TEST_F(AdjustmentWindow, WithoutAReportItClosesByItselfAsBefore) {
  TestPrompter prompter;
  CAdjustmentDlg window(bench_.Scanner());
  window.SetCustomRoutine([](CScanner&) {});
  EXPECT_EQ(RunUntilClosed(window), 1);
  EXPECT_FALSE(window.Record().has_value());
}

}  // namespace
