// The sensor monitor offscreen on the virtual scanner: opening, the scroll
// bars bound to the settings, the running monitor with its statistics, a
// change of colour between captures, failing captures, and the buttons.
#include <cstdlib>
#include <fstream>
#include <string>

#include "kit/CDrawGraph.h"
#include "monitors/CMoniSnsDlg.h"
#include "monitors/CScrollText.h"
#include "monitors/LedAdjustmentFile.h"
#include "windows/DiagnosticsBench.h"

namespace {

using kit::ScrollCode;
using kit::testing::Choose;
using kit::testing::Click;
using kit::testing::FireTimer;
using kit::testing::RunModal;
using kit::testing::Scroll;
using kit::testing::TestPrompter;
using kit::testing::WaitUntil;
using Monitor = CMoniSnsDlg;

// Control numbers of four scroll bars; the test later shows that bar 1008 writes gain byte 3 and
// bar 1048 offset byte 8.
constexpr int kGainFrontP1 = 1008;
constexpr int kOffsetBackP3 = 1048;
constexpr int kLedFrontRed = 1002;
constexpr int kOppositeBackBlue = 1064;
// Upper limit in milliseconds for waits that depend on captures from the virtual scanner.
constexpr int kWaitMs = 60000;

// Counts the lines that getline reads; a file that cannot be opened gives 0.
std::size_t LineCount(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::size_t lines = 0;
  for (std::string line; std::getline(file, line);) {
    ++lines;
  }
  return lines;
}

class SensorMonitorWindow : public diagtest::DiagnosticsWindow {
 protected:
  // TMPDIR is pointed at the test's own directory so the monitor's ledAdjustment.txt is written
  // where the tests look for it; the old value is kept for TearDown.
  void SetUp() override {
    diagtest::DiagnosticsWindow::SetUp();
    const char* previous = std::getenv("TMPDIR");
    previousTmp_ = previous != nullptr ? previous : "";
    ::setenv("TMPDIR", temp_.Path().c_str(), 1);
  }
  // An empty saved value stands for an unset variable, so it is unset again rather than set to an
  // empty string.
  void TearDown() override {
    if (previousTmp_.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", previousTmp_.c_str(), 1);
    }
  }
  // The resolution is written under the settings lock that the running window also uses.
  void SetResolution(int dpi) {
    const auto lock = Scanner().LockSettings();
    Scanner().xResolution = static_cast<std::uint16_t>(dpi);
  }
  static Monitor& Of(kit::Dialog& d) { return static_cast<Monitor&>(d); }
  // Polls the monitor's frame count until it reaches the given number or kWaitMs runs out.
  static bool WaitFrames(kit::Dialog& d, std::uint64_t frames) {
    return WaitUntil([&] { return Of(d).FramesDrawn() >= frames; }, kWaitMs);
  }

  testsupport::TempDir temp_;
  std::string previousTmp_;
};

// 400 dpi is not offered, so opening picks 200 from a list of four, with line order (rgb 16),
// duplex, gray and a full scale of 4096.
TEST_F(SensorMonitorWindow, OpeningAt400DpiSelects200AndLineOrderDuplex) {
  SetResolution(400);
  Monitor window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetCaption(), "LumoTool");
    EXPECT_EQ(d.GetText(Monitor::kResolution), "200");
    EXPECT_EQ(d.GetCount(Monitor::kResolution), 4);
    EXPECT_EQ(Scanner().xResolution, 200);
    EXPECT_EQ(Scanner().rgbValue, 16);
    EXPECT_NE(Scanner().scanningSide, 0);
    EXPECT_FALSE(d.IsEnabled(Monitor::kBlack));
    EXPECT_EQ(d.GetText(Monitor::kColour), "Gray");
    EXPECT_FALSE(d.IsShown(Monitor::kGetLedQuality));
    EXPECT_EQ(Of(d).Graph().FullScale(), 4096u);
    Click(d, kit::IDCANCEL);
  });
}

TEST_F(SensorMonitorWindow, ScrollBarsMoveWithinTheirRangesAndWriteTheirValues) {
  struct Case {
    int bar;
    int from;
    ScrollCode code;
    int expected;
  };
  // A page step is 25 and a line step 1, clamped at 0 and at 255 for gains or 8191 for LEDs: 250
  // plus a page stops at 255, and Bottom jumps to 8191.
  const Case cases[] = {
      {kGainFrontP1, 250, ScrollCode::PageDown, 255},   {kGainFrontP1, 3, ScrollCode::PageUp, 0},
      {kGainFrontP1, 100, ScrollCode::PageDown, 125},   {kOffsetBackP3, 10, ScrollCode::LineDown, 11},
      {kOffsetBackP3, 0, ScrollCode::LineUp, 0},        {kLedFrontRed, 8191, ScrollCode::LineDown, 8191},
      {kLedFrontRed, 8000, ScrollCode::PageDown, 8191}, {kOppositeBackBlue, 5, ScrollCode::Bottom, 8191},
  };
  Monitor window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    // All cases run on one dialog, so each setting ends up holding the last position its bar was
    // given.
    for (const Case& c : cases) {
      d.SetScrollPos(c.bar, c.from);
      Scroll(d, c.bar, c.code);
      EXPECT_EQ(d.GetScrollPos(c.bar), c.expected) << c.bar << " from " << c.from;
    }
    EXPECT_EQ(Scanner().gain[kRecordActive][3], 125) << "gain byte 3 holds the last position of bar 1008";
    EXPECT_EQ(Scanner().offset[kRecordActive][8], 0);
    EXPECT_EQ(Scanner().activeLeds[kFront][kLedRed], 8191);
    EXPECT_EQ(Scanner().activeLeds[kBack][kLedOppositeBlue], 8191);

    // The draw tick refreshes the texts beside the bars from the bar positions.
    FireTimer(d, Monitor::kDrawTimer);
    EXPECT_EQ(Of(d).ScrollTextOf(kLedFrontRed).text().toStdString(), "8191");
    EXPECT_EQ(Of(d).ScrollTextOf(kGainFrontP1).text().toStdString(), "125");
    Click(d, kit::IDCANCEL);
  });
}

// The monitor at 300 dpi: gray frames with front and back statistics; a
// change to colour is taken between two captures, after which the frames
// have three curves and three statistics lines per side.
TEST_F(SensorMonitorWindow, RunsAndTakesAColourChangeBetweenCaptures) {
  SetResolution(300);
  {
    const auto lock = Scanner().LockSettings();
    // One sample per pixel makes gray frames, whose statistics start with the side letters F and
    // B.
    Scanner().samplesPerPixel = 1;
  }
  Monitor window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    Click(d, Monitor::kGetLed);
    Click(d, Monitor::kMonitor);
    ASSERT_TRUE(Of(d).IsMonitoring());
    ASSERT_TRUE(WaitFrames(d, 2));
    EXPECT_EQ(d.GetText(Monitor::kFrontStatistics).rfind("F : Max = ", 0), 0u) << d.GetText(Monitor::kFrontStatistics);
    EXPECT_EQ(d.GetText(Monitor::kBackStatistics).rfind("B : Max = ", 0), 0u);
    EXPECT_FALSE(Of(d).Graph().Data().IsEmpty());

    // Entry 0 selects colour; the change is taken between captures, so the check waits until a
    // frame shows the red line.
    Choose(d, Monitor::kColour, 0);
    ASSERT_TRUE(WaitUntil([&] { return d.GetText(Monitor::kFrontStatistics).rfind("R : Max = ", 0) == 0; }, kWaitMs));
    EXPECT_EQ(Scanner().samplesPerPixel, 3);
    const std::string front = d.GetText(Monitor::kFrontStatistics);
    EXPECT_NE(front.find("\nG : Max = "), std::string::npos);
    EXPECT_NE(front.find("\nB : Max = "), std::string::npos);
    // A second click on the monitor button stops the loop.
    Click(d, Monitor::kMonitor);
    EXPECT_FALSE(Of(d).IsMonitoring());
    Click(d, kit::IDCANCEL);
  });
}

TEST_F(SensorMonitorWindow, AFailingCaptureShowsItsTextAndTheMonitorGoesOn) {
  // 200 dpi is not a capture resolution: every capture fails.
  SetResolution(200);
  Monitor window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    Click(d, Monitor::kMonitor);
    ASSERT_TRUE(WaitFrames(d, 3));
    EXPECT_EQ(d.GetText(Monitor::kFrontStatistics), "Software error");
    EXPECT_EQ(d.GetText(Monitor::kBackStatistics), "");
    EXPECT_TRUE(Of(d).Graph().Data().IsEmpty());
    Click(d, kit::IDCANCEL);
  });
  // Checked after the modal loop has returned.
  EXPECT_FALSE(window.IsMonitoring()) << "closing stops the monitor";
}

TEST_F(SensorMonitorWindow, WithShadingNeedsShadingData) {
  TestPrompter prompter;
  // With no shading data the click shows the message, the box stays unchecked and the resolution
  // stays enabled.
  prompter.ExpectMessage("No Shading Data.");
  Monitor window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_FALSE(Of(d).IsShadingAvailable());
    Click(d, Monitor::kWithShading);
    EXPECT_EQ(d.GetCheck(Monitor::kWithShading), 0);
    EXPECT_TRUE(d.IsEnabled(Monitor::kResolution));
    Click(d, kit::IDCANCEL);
  });
  ASSERT_EQ(prompter.Asked().size(), 1u);
  EXPECT_EQ(prompter.Asked()[0].message.title, " Tarnik.exe");
}

TEST_F(SensorMonitorWindow, SetLedKeepsTheValuesAndSaveLedReadLedGoThroughTheTemporaryFile) {
  Monitor window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    d.SetScrollPos(kGainFrontP1, 0);
    // Thumb positions set the bars to exact values; SetLed copies them into the adjusted gain
    // record and the stored LEDs.
    Scroll(d, kGainFrontP1, ScrollCode::ThumbPosition, 77);
    Scroll(d, kLedFrontRed, ScrollCode::ThumbPosition, 1234);
    Click(d, Monitor::kSetLed);
    EXPECT_EQ(Scanner().gain[kRecordAdjusted][3], 77);
    EXPECT_EQ(Scanner().storedLeds[kFront][kLedRed], 1234);

    Click(d, Monitor::kSaveLed);
    const auto path = temp_.Path() / "ledAdjustment.txt";
    ASSERT_TRUE(std::filesystem::exists(path));
    // 36 lines are 18 name and value pairs, the same 18 entries the file reader takes.
    EXPECT_EQ(LineCount(path), 36u);

    // The file is rewritten with two entries; ReadLed takes them into the active settings and
    // binds the bars to the new values.
    std::ofstream(path, std::ios::trunc) << "Gain Green\n7\nLED Front Red\n4321\n";
    Click(d, Monitor::kReadLed);
    EXPECT_EQ(Scanner().gain[kRecordActive][kChannel2], 7);
    EXPECT_EQ(Scanner().activeLeds[kFront][kLedRed], 4321);
    EXPECT_EQ(d.GetScrollPos(kLedFrontRed), 4321) << "the bars are bound again";
    EXPECT_EQ(Scanner().gain[kRecordActive][3], 77) << "the rest stays";
    Click(d, kit::IDCANCEL);
  });
}

TEST_F(SensorMonitorWindow, ReadLedRefusesValuesOutOfRangeWithAMessage) {
  TestPrompter prompter;
  // The message lists each refused name with its value, and the active gain keeps its old value.
  prompter.ExpectMessage("These values are out of range and were not taken:\nGain Green: 300");
  Monitor window(Scanner());
  std::ofstream(temp_.Path() / "ledAdjustment.txt") << "Gain Green\n300\n";
  const std::uint8_t before = Scanner().gain[kRecordActive][kChannel2];
  RunModal(window, [&](kit::Dialog& d) {
    Click(d, Monitor::kReadLed);
    EXPECT_EQ(Scanner().gain[kRecordActive][kChannel2], before);
    Click(d, kit::IDCANCEL);
  });
}

TEST_F(SensorMonitorWindow, SaveToFileWritesOneCaptureAndNothingWhenTheCaptureFails) {
  SetResolution(300);
  TestPrompter prompter;
  const auto plain = temp_.Path() / "line.txt";
  const auto white = temp_.Path() / "cwhite.txt";
  // The prompter answers the first two file requests in this order; the third save must not ask
  // for a file.
  prompter.ChooseFile(plain.string()).ChooseFile(white.string());
  Monitor window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    Click(d, Monitor::kSaveToFile);
    // After the first save the scan option is the white one, and the second save writes
    // cwhite.txt.
    EXPECT_EQ(Scanner().scanOption, Monitor::kOptionWhite);
    Click(d, Monitor::kSaveToFile);
    // The next command that matches fails with a hardware error, so the third capture fails and no
    // file is asked for.
    Device().FailNextCommand(sim::sense::kHardwareError, sim::CommandMatch{0x1B, std::nullopt});
    Click(d, Monitor::kSaveToFile);  // no file is asked for
    Click(d, kit::IDCANCEL);
  });
  ASSERT_TRUE(std::filesystem::exists(plain));
  ASSERT_TRUE(std::filesystem::exists(white));
  EXPECT_GT(LineCount(plain), 0u);
  // The white file has the plain line count rounded down to a multiple of three, for example 10
  // lines give 9.
  EXPECT_EQ(LineCount(white), LineCount(plain) / 3 * 3);
  const auto asked = prompter.Asked();
  ASSERT_EQ(asked.size(), 2u);
  // Only the first file request is checked for its extension and filter.
  const auto& request = asked[0].file;
  EXPECT_EQ(request.defaultExtension, "txt");
  EXPECT_EQ(request.filter, "Text file (.txt)|*.txt|All files (*.*)|*.*|");
}

TEST_F(SensorMonitorWindow, FeedAndPaperOutMovePaperAndTheirErrorsAreSilent) {
  // One sheet is loaded so that Feed has paper to bring into the path.
  Device().LoadPaper(1);
  Monitor window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    Click(d, Monitor::kFeed);
    EXPECT_TRUE(Device().GetStatus().sheetInPath);
    Click(d, Monitor::kPaperOut);
    EXPECT_FALSE(Device().GetStatus().sheetInPath);
    // With no sheet left, the error is swallowed and no message is shown, since no prompter is set
    // up to expect one.
    Click(d, Monitor::kPaperOut);  // nothing to move: the error is swallowed
    Click(d, kit::IDCANCEL);
  });
}

}  // namespace
