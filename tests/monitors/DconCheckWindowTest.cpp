// The DCON check offscreen on the virtual scanner: the sensor pictures from
// the polled sensor word, the motors and their lists, the LED bytes of
// every colour and side, the ADMIN-only button and the end of the window.
#include <string>

#include "app/AccessCodeLevel.h"
#include "monitors/CAnalogDlg.h"
#include "monitors/CDCONCheckDlg.h"
#include "windows/DiagnosticsBench.h"

namespace {

using kit::testing::Choose;
using kit::testing::Click;
using kit::testing::FireTimer;
using kit::testing::RunModal;
using kit::testing::ScriptNextModal;
using kit::testing::WaitUntil;
using Dcon = CDCONCheckDlg;

// Mechanics() gives a fresh snapshot of the virtual scanner. Of() casts the scripted dialog back
// to the DCON window to reach its state.
class DconCheckWindow : public diagtest::DiagnosticsWindow {
 protected:
  sim::Mechanics Mechanics() { return Device().GetStatus().mechanics; }
  static Dcon& Of(kit::Dialog& d) { return static_cast<Dcon&>(d); }
};

// At opening every picture shows its off bitmap. Holding Start makes the polled word's top byte
// 80h; after the picture timer, only sensor 1250 changes, to bitmap 137.
TEST_F(DconCheckWindow, SensorPicturesFollowTheirBitsOfTheSensorWord) {
  Dcon window(Scanner(), kUserLevelService);
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetCaption(), "Dcon Check");
    for (const auto& sensor : Dcon::kSensors) {
      EXPECT_EQ(Of(d).PictureBitmap(sensor.id), sensor.offBitmap) << sensor.id;
    }
    // The start key lights bit 31 (bit 7 of byte 0).
    Device().HoldKey(sim::PanelKey::Start);
    // The word is polled apart from the picture timer, so the test waits for the poll before
    // firing the timer that redraws from it.
    ASSERT_TRUE(WaitUntil([&] { return (Of(d).SensorWord() >> 24) == 0x80; }));
    FireTimer(d, Dcon::kPictureTimer);
    for (const auto& sensor : Dcon::kSensors) {
      EXPECT_EQ(Of(d).PictureBitmap(sensor.id), sensor.id == 1250 ? 137 : sensor.offBitmap) << sensor.id;
    }
    Device().ReleaseKey(sim::PanelKey::Start);

    // A failing poll gives 0: every picture shows its "0" bitmap.
    Device().HoldKey(sim::PanelKey::Up);
    ASSERT_TRUE(WaitUntil([&] { return Of(d).SensorWord() != 0; }));
    // The fault stays injected until ClearFaults, so polls keep failing while picture 1192 is
    // checked for bitmap 219.
    sim::Fault fault;
    fault.match = sim::CommandMatch{0xFF, 0x52};
    fault.sense = sim::sense::kHardwareError;
    fault.remaining = -1;
    Device().InjectFault(fault);
    ASSERT_TRUE(WaitUntil([&] { return Of(d).SensorWord() == 0; }));
    FireTimer(d, Dcon::kPictureTimer);
    EXPECT_EQ(Of(d).PictureBitmap(1192), 219);
    Device().ClearFaults();
    Device().ReleaseKey(sim::PanelKey::Up);
    Click(d, Dcon::kClose);
  });
}

// Colour and side clicks toggle their check boxes, and the LED byte combines them. The front side
// sets the upper bits (R 40h, G 20h) and the back side the lower bits (R 04h, B 01h). A colour
// with no side gives 0. In the last case R and G stay on the back only, giving 06h.
TEST_F(DconCheckWindow, LedBitsForEachColourAndSide) {
  struct Case {
    const char* name;
    std::vector<int> clicks;
    std::uint8_t byte0;
  };
  const Case cases[] = {
      {"R with no side", {Dcon::kRed}, 0x00},
      {"R front", {Dcon::kFront, Dcon::kRed}, 0x40},
      {"R back", {Dcon::kBack, Dcon::kRed}, 0x04},
      {"R both sides", {Dcon::kFront, Dcon::kBack, Dcon::kRed}, 0x44},
      {"G front", {Dcon::kFront, Dcon::kGreen}, 0x20},
      {"B back", {Dcon::kBack, Dcon::kBlue}, 0x01},
      {"all colours both sides", {Dcon::kRed, Dcon::kGreen, Dcon::kBlue, Dcon::kFront, Dcon::kBack}, 0x77},
      {"R twice is off", {Dcon::kFront, Dcon::kRed, Dcon::kRed}, 0x00},
      {"front switched off again", {Dcon::kRed, Dcon::kGreen, Dcon::kFront, Dcon::kBack, Dcon::kFront}, 0x06},
  };
  for (const Case& c : cases) {
    // A fresh window per case, since each must open with both sides off.
    Dcon window(Scanner(), kUserLevelService);
    RunModal(window, [&](kit::Dialog& d) {
      EXPECT_EQ(Mechanics().ledSides, 0x00) << "both sides are off at opening";
      for (const int id : c.clicks) {
        Click(d, id);
      }
      EXPECT_EQ(Mechanics().ledSides, c.byte0) << c.name;
      EXPECT_FALSE(Mechanics().oppositeLeds) << c.name;
      // The red check box mirrors the window's own LED state.
      EXPECT_EQ(d.GetCheck(Dcon::kRed), Of(d).Leds().Red() ? 1 : 0) << c.name;
      Click(d, Dcon::kClose);
    });
    // Closing switches all LEDs off, whatever the case left on.
    EXPECT_EQ(Mechanics().ledSides, 0x00) << c.name << ": the LEDs go off with the window";
  }
}

// The feed motor opens at 100, Gray and Forward. A list change while stopped only sets the value.
// While running, the motor is restarted with the new value, and the pick motor likewise stays
// running at 600.
TEST_F(DconCheckWindow, MotorsStartWithTheirListsAndRestartWhenAListChanges) {
  Dcon window(Scanner(), kUserLevelService);
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetText(Dcon::kFeedSpeed), "100");
    EXPECT_EQ(d.GetText(Dcon::kFeedMode), "Gray");
    EXPECT_EQ(d.GetText(Dcon::kFeedDirection), "Forward");

    Choose(d, Dcon::kFeedSpeed, 1);  // 200 while stopped: only the setting
    EXPECT_FALSE(Mechanics().mainMotor.running);
    Click(d, Dcon::kFeedStart);
    // The feed button reads "&Stop" while running and "&Start" when stopped. The pick button uses
    // "S&top" and "S&tart".
    EXPECT_EQ(d.GetText(Dcon::kFeedStart), "&Stop");
    EXPECT_TRUE(Mechanics().mainMotor.running);
    EXPECT_EQ(Mechanics().mainMotor.speed, 200);
    EXPECT_FALSE(Mechanics().mainMotor.colour);

    Choose(d, Dcon::kFeedSpeed, 3);  // 400 while running: stop, set, start
    EXPECT_TRUE(Mechanics().mainMotor.running);
    EXPECT_EQ(Mechanics().mainMotor.speed, 400);
    EXPECT_EQ(Of(d).FeedMotor().Speed(), 400);
    Choose(d, Dcon::kFeedDirection, 1);
    EXPECT_TRUE(Mechanics().mainMotor.reverse);
    Choose(d, Dcon::kFeedMode, 1);
    EXPECT_TRUE(Mechanics().mainMotor.colour);

    Click(d, Dcon::kPickStart);
    EXPECT_EQ(d.GetText(Dcon::kPickStart), "S&top");
    EXPECT_TRUE(Of(d).PickMotor().IsRunning());
    Choose(d, Dcon::kPickSpeed, 4);
    EXPECT_EQ(Of(d).PickMotor().Speed(), 600);
    EXPECT_TRUE(Of(d).PickMotor().IsRunning());
    Click(d, Dcon::kPickStart);
    EXPECT_EQ(d.GetText(Dcon::kPickStart), "S&tart");

    Click(d, Dcon::kFeedStart);
    EXPECT_FALSE(Mechanics().mainMotor.running);
    EXPECT_EQ(d.GetText(Dcon::kFeedStart), "&Start");
    // The feed motor is started again before closing, so the close itself must stop it.
    Click(d, Dcon::kFeedStart);
    Click(d, Dcon::kClose);
  });
  EXPECT_FALSE(Mechanics().mainMotor.running) << "the feed motor stops with the window";
}

TEST_F(DconCheckWindow, FeedSensorOnlyForAdminAndTheCountIsKept) {
  struct Case {
    int level;
    bool shown;
  };
  // Only the admin level shows Feed Sensor, and the DFD setting is hidden at every level.
  for (const Case c : {Case{kUserLevelService, false}, Case{kUserLevelFactory, false}, Case{kUserLevelAdmin, true}}) {
    Dcon window(Scanner(), c.level);
    RunModal(window, [&](kit::Dialog& d) {
      EXPECT_EQ(d.IsShown(Dcon::kFeedSensor), c.shown) << c.level;
      EXPECT_FALSE(d.IsShown(Dcon::kDfdSetting));
      Click(d, Dcon::kClose);
    });
  }
  EXPECT_EQ(Setting("Dcon Check", "Chata Count"), "<none>") << "an unchanged count is not written";
}

// ScriptNextModal scripts the next window opened. USS opens the analog monitor, which the script
// closes, and Feed Sensor's window is ended with Cancel. Stop is pressed before closing, and
// closing must read the panel between 1 and 100 times.
TEST_F(DconCheckWindow, UssOpensTheAnalogMonitorAndClosingDrainsThePanel) {
  Dcon window(Scanner(), kUserLevelAdmin);
  bool analogOpened = false;
  RunModal(window, [&](kit::Dialog& d) {
    ScriptNextModal([&](kit::Dialog& analog) {
      analogOpened = true;
      EXPECT_EQ(analog.GetCaption(), "Analog");
      Click(analog, CAnalogDlg::kClose);
    });
    Click(d, Dcon::kUss);
    bool feedSensorOpened = false;
    ScriptNextModal([&](kit::Dialog& feed) {
      feedSensorOpened = true;
      feed.EndDialog(kit::IDCANCEL);
    });
    Click(d, Dcon::kFeedSensor);
    EXPECT_TRUE(feedSensorOpened);
    Device().PressKey(sim::PanelKey::Stop);
    Click(d, Dcon::kClose);
  });
  EXPECT_TRUE(analogOpened);
  EXPECT_GE(window.PanelReads(), 1);
  EXPECT_LE(window.PanelReads(), 100);
}

}  // namespace
