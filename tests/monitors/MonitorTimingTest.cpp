// How the sensor monitor's loop spends its time at 600 dpi colour duplex on
// the virtual scanner: one capture, and the tool's part of a frame (taking
// the capture apart and drawing three curves 1000 pixels wide). The numbers
// are printed and kept as test properties; the drawing must stay well
// inside the 100 ms tick even in the sanitizer build.
#include <chrono>
#include <cstdio>

#include "kit/CDrawGraph.h"
#include "monitoring/SensorMonitorFrame.h"
#include "monitors/CMoniSnsDlg.h"
#include "scanner/Capture.h"
#include "windows/DiagnosticsBench.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class MonitorTiming : public diagtest::DiagnosticsWindow {
 protected:
  void Use600DpiColour() {
    const auto lock = Scanner().LockSettings();
    Scanner().xResolution = 600;
    Scanner().samplesPerPixel = 3;
    Scanner().rgbValue = 16;
    Scanner().scanOption = CMoniSnsDlg::kOptionWhite;
  }
};

TEST_F(MonitorTiming, AFrameOfThreeCurvesDrawsFarInsideTheTick) {
  Use600DpiColour();
  CSumBuf line;
  CaptureRawLines(Scanner(), line);
  ASSERT_EQ(line.GetSize(), 6u * 5104u) << "colour duplex at 600 dpi";

  kit::CDrawGraph graph;
  graph.resize(1000, 300);
  graph.SetFullScale(CMoniSnsDlg::kFullScale);
  graph.CreateBuffer();
  constexpr int kFrames = 20;
  const auto start = Clock::now();
  for (int i = 0; i < kFrames; ++i) {
    const SensorMonitorFrame frame = SplitCapture(line, 3, 16);
    graph.DrawCurves(frame.front[0], frame.front[1], frame.front[2], CSumBuf::kResizeMaxMinPairs);
  }
  const double frameMs = MillisecondsSince(start) / kFrames;

  constexpr int kCaptures = 3;
  const auto captureStart = Clock::now();
  for (int i = 0; i < kCaptures; ++i) {
    CaptureRawLines(Scanner(), line);
  }
  const double captureMs = MillisecondsSince(captureStart) / kCaptures;

  std::printf(
      "sensor monitor, 600 dpi colour duplex: capture %.2f ms, frame (split + 3 curves at 1000 px) %.2f ms, "
      "tool share %.1f %%\n",
      captureMs, frameMs, 100.0 * frameMs / (frameMs + captureMs));
  RecordProperty("capture_us", static_cast<int>(captureMs * 1000));
  RecordProperty("frame_us", static_cast<int>(frameMs * 1000));
  EXPECT_LT(frameMs, 50.0);
}

// The running window: captures are handed over on the 100 ms tick, so the
// rate is the smaller of ten a second and what the scanner delivers.
TEST_F(MonitorTiming, TheRunningMonitorCapturesAtTheTickOrTheScannersRate) {
  Use600DpiColour();
  CMoniSnsDlg window(Scanner());
  kit::testing::RunModal(window, [&](kit::Dialog& d) {
    auto& monitor = static_cast<CMoniSnsDlg&>(d);
    kit::testing::Click(d, CMoniSnsDlg::kMonitor);
    const auto start = Clock::now();
    ASSERT_TRUE(kit::testing::WaitUntil([&] { return monitor.FramesDrawn() >= 10; }, 120000));
    const double seconds = MillisecondsSince(start) / 1000.0;
    const double rate = static_cast<double>(monitor.Captures()) / seconds;
    std::printf("sensor monitor running: %.1f captures/s, last frame drawn in %lld us\n", rate,
                static_cast<long long>(monitor.LastDrawMicroseconds()));
    RecordProperty("captures_per_second_x10", static_cast<int>(rate * 10));
    EXPECT_LE(monitor.Captures(), monitor.FramesDrawn() + 1) << "a capture waits for the tick that draws the last one";
    EXPECT_LT(monitor.LastDrawMicroseconds(), 100000);
    kit::testing::Click(d, kit::IDCANCEL);
  });
}

}  // namespace
