// The Mecha window offscreen on the virtual scanner: the feed motor, the jog
// bar's stop - 300 ms - start, the three switches, and rest at closing.
#include <string>

#include "diagnostics/CMotorDlg.h"
#include "link/VendorCommands.h"
#include "platform/Clock.h"
#include "windows/DiagnosticsBench.h"

namespace {

using kit::ScrollCode;
using kit::testing::Click;
using kit::testing::RunModal;
using kit::testing::Scroll;
using kit::testing::TestPrompter;

class MechaWindow : public diagtest::DiagnosticsWindow {
 protected:
  sim::Mechanics Mechanics() { return Device().GetStatus().mechanics; }
  // Drags the thumb to `position` and lets go.
  static void Release(kit::Dialog& d, int position) {
    // ThumbPosition moves the bar and EndScroll ends the action; the tests below show that the jog
    // is restarted only on EndScroll.
    Scroll(d, CMotorDlg::kJogBar, ScrollCode::ThumbPosition, position);
    Scroll(d, CMotorDlg::kJogBar, ScrollCode::EndScroll);
  }
};

// Opening sends nothing. The first click starts the feed motor at speed 200 with the colour flag
// set and reverse off. The second click stops it, and the button caption swaps between Start and
// Stop.
TEST_F(MechaWindow, StartTwiceRunsTheFeedMotorAtSpeed200ThenStopsIt) {
  TestPrompter prompter;
  CMotorDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    // 400 is also the bar's lowest position, as the Top and LineUp cases further down show.
    EXPECT_EQ(d.GetText(CMotorDlg::kJogSpeed), "400");
    EXPECT_FALSE(Mechanics().mainMotor.running) << "nothing is sent at opening";
    Click(d, CMotorDlg::kMainMotor);
    // The copy is taken once, so the four checks that follow all come from a single status read.
    const sim::MotorState running = Mechanics().mainMotor;
    EXPECT_TRUE(running.running);
    EXPECT_EQ(running.speed, 200);
    EXPECT_TRUE(running.colour) << "flags byte 01h";
    EXPECT_FALSE(running.reverse);
    EXPECT_EQ(d.GetText(CMotorDlg::kMainMotor), "&Stop");
    Click(d, CMotorDlg::kMainMotor);
    EXPECT_FALSE(Mechanics().mainMotor.running);
    EXPECT_EQ(d.GetText(CMotorDlg::kMainMotor), "&Start");
    Click(d, kit::IDCANCEL);
  });
}

TEST_F(MechaWindow, ReleasingTheBarRestartsTheJogAfter300Ms) {
  TestPrompter prompter;
  CMotorDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    auto& mecha = static_cast<CMotorDlg&>(d);
    // Both clock reads surround the EndScroll handling, so a gap of at least 300 shows that the
    // wait happens inside that event.
    std::uint64_t before = platform::Clock::Now();
    Release(d, 1000);
    EXPECT_GE(platform::Clock::Now() - before, 300u);
    EXPECT_EQ(d.GetScrollPos(CMotorDlg::kJogBar), 1000);
    EXPECT_EQ(d.GetText(CMotorDlg::kJogSpeed), "1000") << "the position before the end event";
    EXPECT_TRUE(mecha.IsJogRunning());
    EXPECT_TRUE(Mechanics().pickJogRunning);
    // 0x03E8 is 1000, so the released bar position becomes the jog speed sent to the device.
    EXPECT_EQ(Mechanics().pickJogSpeed, 0x03E8);

    // A running jog is stopped before the restart: a stop that fails leaves
    // it running and names the failure.
    Device().FailNextCommand(sim::sense::kHardwareError, sim::CommandMatch{0xFF, 0x5E});
    // The fault is armed before this release. It is consumed by the stop sent to the running jog,
    // and the start still follows with the new position.
    Release(d, 1500);
    EXPECT_EQ(Mechanics().pickJogSpeed, 1500) << "the start after the failed stop";
    EXPECT_EQ(ArmedFaults(), 0u) << "the stop was sent";

    // The stop button ends the jog directly, with no scroll event.
    Click(d, CMotorDlg::kJogStop);
    EXPECT_FALSE(mecha.IsJogRunning());
    EXPECT_FALSE(Mechanics().pickJogRunning);
    Click(d, kit::IDCANCEL);
  });
}

// Each case gives the start position, the scroll code, the thumb position (used only by
// ThumbTrack) and the expected result. The range is 400 to 2000. A page step is 160 (1000 to
// 1160), a line step is 1, and moves past either end clamp: 1950 plus 160 gives 2000, and 450
// minus 160 gives 400.
TEST_F(MechaWindow, TheBarMovesWithinItsRange) {
  struct Case {
    int from;
    ScrollCode code;
    int track;
    int expected;
  };
  const Case cases[] = {
      {1950, ScrollCode::PageDown, 0, 2000}, {1000, ScrollCode::PageDown, 0, 1160},
      {450, ScrollCode::PageUp, 0, 400},     {1000, ScrollCode::LineDown, 0, 1001},
      {400, ScrollCode::LineUp, 0, 400},     {1000, ScrollCode::Top, 0, 400},
      {1000, ScrollCode::Bottom, 0, 2000},   {1000, ScrollCode::ThumbTrack, 1234, 1234},
  };
  CMotorDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    for (const Case& c : cases) {
      // SetScrollPos places the bar without a scroll event, so each case starts from its own
      // position.
      d.SetScrollPos(CMotorDlg::kJogBar, c.from);
      Scroll(d, CMotorDlg::kJogBar, c.code, c.track);
      EXPECT_EQ(d.GetScrollPos(CMotorDlg::kJogBar), c.expected) << c.from << " code " << static_cast<int>(c.code);
      // The speed text shows the bar position as it stood before the event, not where the bar
      // moved to.
      EXPECT_EQ(d.GetText(CMotorDlg::kJogSpeed), std::to_string(c.from));
    }
    // None of these codes is EndScroll, so the device must still report the jog as stopped.
    EXPECT_FALSE(Mechanics().pickJogRunning) << "only the end of a scroll action starts the jog";
    Click(d, kit::IDCANCEL);
  });
}

// The clutch sets 0x01 and the flapper adds 0x04, giving 0x05. Toggling the shutter twice brings
// the byte back to 0x05. Each caption names what the next click will do.
TEST_F(MechaWindow, SwitchesShareOneByteAndAreOffAfterClosing) {
  CMotorDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    Click(d, CMotorDlg::kClutch);
    EXPECT_EQ(Mechanics().switches, 0x01);
    EXPECT_EQ(d.GetText(CMotorDlg::kClutch), "Cl&utch Off");
    Click(d, CMotorDlg::kFlapper);
    EXPECT_EQ(Mechanics().switches, 0x05);
    EXPECT_EQ(d.GetText(CMotorDlg::kFlapper), "&Flapper Off");
    Click(d, CMotorDlg::kShutter);
    Click(d, CMotorDlg::kShutter);
    EXPECT_EQ(Mechanics().switches, 0x05);
    EXPECT_EQ(d.GetText(CMotorDlg::kShutter), "Shu&tter On");
    // The motor and the jog are left running, so the closing path has to stop them as well.
    Click(d, CMotorDlg::kMainMotor);
    Release(d, 800);
    Click(d, kit::IDCANCEL);
  });
  // This read happens after RunModal returns, so it shows the state the window left at closing.
  const sim::Mechanics after = Mechanics();
  EXPECT_EQ(after.switches, 0x00) << "the flapper and clutch are turned off";
  EXPECT_FALSE(after.mainMotor.running);
  EXPECT_FALSE(after.pickJogRunning);
  // The vendor layer's remembered byte is cleared too, not only the device's.
  EXPECT_EQ(vendor::RememberedSwitches(), 0x00);
}

TEST_F(MechaWindow, MotorFailuresAreNamedAndSwitchFailuresAreNot) {
  // Motor failures are shown on the status line instead.
  TestPrompter prompter;  // no message box for any of them
  CMotorDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    Device().FailNextCommand(sim::sense::kHardwareError, sim::CommandMatch{0xFF, 0x5F});
    Click(d, CMotorDlg::kFlapper);
    EXPECT_EQ(d.GetText(CMotorDlg::kStatusLine), "");
    // The caption toggles even though the switch command failed, and the status line stays empty.
    EXPECT_EQ(d.GetText(CMotorDlg::kFlapper), "&Flapper Off") << "the caption follows the request";

    Device().FailNextCommand(sim::sense::kHardwareError, sim::CommandMatch{0xFF, 0x50});
    Click(d, CMotorDlg::kMainMotor);
    // The caption shows Stop even though the start failed; only the status line reports the
    // failure.
    EXPECT_EQ(d.GetText(CMotorDlg::kMainMotor), "&Stop");
    const std::string failure = d.GetText(CMotorDlg::kStatusLine);
    EXPECT_FALSE(failure.empty());

    Device().FailNextCommand(sim::sense::kHardwareError, sim::CommandMatch{0xFF, 0x5E});
    Release(d, 900);
    EXPECT_FALSE(static_cast<CMotorDlg&>(d).IsJogRunning()) << "a failed start leaves the jog stopped";
    EXPECT_FALSE(d.GetText(CMotorDlg::kStatusLine).empty());

    // The same release now succeeds, and that success clears the text left by the failure.
    Release(d, 900);
    EXPECT_EQ(d.GetText(CMotorDlg::kStatusLine), "") << "cleared by the next command that works";
    Click(d, kit::IDCANCEL);
  });
}

TEST_F(MechaWindow, RendersForTheReadme) {
  CMotorDlg window(Scanner());
  // The window is rendered without RunModal, so it is destroyed explicitly afterwards.
  EXPECT_TRUE(kit::RenderToPng(window, (diagtest::ScreenshotFolder() / "mecha-window.png").string(), {.frame = true}));
  window.Destroy();
}

}  // namespace
