// The shell's small windows offscreen: the wait window, the device-arrival
// window, the "Config" window with "Rescan", and the about window.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/testing/GTestKit.h"
#include "link/CCmdError.h"
#include "platform/DeviceBus.h"
#include "platform/Event.h"
#include "platform/sti/DeviceLockFile.h"
#include "platform/sti/Library.h"
#include "sim/VirtualScanner.h"
#include "ui/CAboutDlg.h"
#include "ui/CConfig.h"
#include "ui/CWaitDeviceArrival.h"
#include "ui/CWaitDialog.h"
#include "windows/ShellTestBench.h"

namespace {

using namespace std::chrono_literals;
using kit::testing::FireTimer;
using kit::testing::ProcessEvents;
using kit::testing::ScriptNextModal;
using kit::testing::TestPrompter;
using kit::testing::WaitUntil;
using shelltest::TimeScaleScope;

// ---- wait window ---------------------------------------------------------------

TEST(WaitWindow, BlinkingShowsTheTextThreeTicksInFourAndThenReturnsTheJobsResult) {
  // The job blocks on this event, so it cannot finish and end the window until the script has
  // fired all eight blink ticks and read the text after each one.
  platform::Event release;
  std::vector<std::string> shown;
  // The script runs inside the next modal window that opens, which is the one RunWithWait shows
  // below; it reads the window's text control directly.
  ScriptNextModal([&](kit::Dialog& d) {
    EXPECT_EQ(d.GetText(CWaitDialog::kTextId), "Wait!\nA little more.");
    // Eight ticks cover two whole blink periods, so the checks below can see both blank ticks and
    // the distance between them.
    for (int tick = 0; tick < 8; ++tick) {
      FireTimer(d, CWaitDialog::kBlinkTimer);
      shown.push_back(d.GetText(CWaitDialog::kTextId));
    }
    // Only now does the job return 7; the script then waits for the window to close by itself
    // instead of closing it.
    release.Set();
    EXPECT_TRUE(WaitUntil([&] { return d.IsEnded(); }));
  });
  // The third argument `true` is the only difference from the next test's call, where the blink
  // timer is expected to be off.
  const int result = RunWithWait(
      [&] {
        release.Wait();
        return 7;
      },
      "Wait!\nA little more.", true);
  EXPECT_EQ(result, 7);

  ASSERT_EQ(shown.size(), 8u);
  // Indexes of the ticks where the text was blanked; every other tick must show the full text
  // unchanged.
  std::vector<std::size_t> blank;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i].empty()) {
      blank.push_back(i);
    } else {
      EXPECT_EQ(shown[i], "Wait!\nA little more.") << "tick " << i;
    }
  }
  ASSERT_EQ(blank.size(), 2u);
  // For example, blanks at ticks 3 and 7 give 7 - 3 = 4: three ticks shown and one blanked in
  // every four.
  EXPECT_EQ(blank[1] - blank[0], 4u);
}

TEST(WaitWindow, WithoutBlinkingTheTextStaysAndAQuickJobStillShowsTheWindow) {
  bool scriptRan = false;
  ScriptNextModal([&](kit::Dialog& d) {
    scriptRan = true;
    // Without blinking only the poll timer runs, and the poll timer is what notices that the job
    // has ended.
    EXPECT_FALSE(d.IsTimerActive(CWaitDialog::kBlinkTimer));
    EXPECT_TRUE(d.IsTimerActive(CWaitDialog::kPollTimer));
    EXPECT_EQ(d.GetText(CWaitDialog::kTextId), "Wait!");
    // Escape must not leave the job running behind a closed window.
    kit::testing::PressKey(d, Qt::Key_Escape);
    // The job returns 0 at once, yet the window is still open straight after Escape; it closes
    // only through its own polling, which WaitUntil waits for.
    EXPECT_FALSE(d.IsEnded());
    EXPECT_TRUE(WaitUntil([&] { return d.IsEnded(); }));
  });
  EXPECT_EQ(RunWithWait([] { return 0; }, "Wait!"), 0);
  EXPECT_TRUE(scriptRan) << "the window closes on its 100 ms timer, not before it is shown";
}

TEST(WaitWindow, ACommandErrorOfTheJobIsShownAndGivesMinusOne) {
  // The job throws this exact object, so the message the prompter expects is the error's own text.
  const CCmdError failure("The scanner did not answer.");
  TestPrompter prompter;
  prompter.ExpectMessage(failure.GetErrorText());
  ScriptNextModal([](kit::Dialog& d) { EXPECT_TRUE(WaitUntil([&] { return d.IsEnded(); })); });
  // RunWithWait catches the CCmdError, shows its text and returns -1 rather than rethrowing.
  EXPECT_EQ(RunWithWait([&]() -> int { throw failure; }, "Wait!"), -1);
}

TEST(WaitWindow, OtherFailuresOfTheJobReachTheCaller) {
  ScriptNextModal([](kit::Dialog& d) { EXPECT_TRUE(WaitUntil([&] { return d.IsEnded(); })); });
  // A std::runtime_error is not caught by RunWithWait: the window still ends, and the exception
  // then propagates out of the call.
  EXPECT_THROW(RunWithWait([]() -> int { throw std::runtime_error("out of memory"); }, "Wait!"), std::runtime_error);
}

// ---- device-arrival window ----------------------------------------------------

class DeviceArrivalWindow : public ::testing::Test {
 protected:
  // Connect is expected to return 1 here, so every test starts with the scanner open.
  void SetUp() override { ASSERT_EQ(bench_.Connect(), 1); }
  // Puts back the default library loader, because one test below replaces it and a replaced loader
  // would leak into later tests.
  void TearDown() override { platform::sti::Library::SetLoader({}); }

  // The restart takes a little real time, so that the window has
  // subscribed to device changes before the scanner comes back.
  shelltest::VirtualBench bench_{400ms};
};

TEST_F(DeviceArrivalWindow, TwoArrivalsWithinFourSecondsGiveOneReopenFourSecondsAfterTheSecond) {
  // At scale 1 none of the window's time-outs run out on their own inside the test, so each step
  // below happens at an exactly chosen logical time.
  TimeScaleScope realTime(1.0);  // only Skip moves the window's time-outs on
  CWaitDeviceArrival window(bench_.Scanner());
  const int result = kit::testing::RunModal(window, [&](kit::Dialog& d) {
    auto& arrival = static_cast<CWaitDeviceArrival&>(d);
    EXPECT_TRUE(arrival.WatchesDevices());
    // Checked as it stands, straight after the window has opened.
    EXPECT_EQ(arrival.Mode(), 2);
    EXPECT_EQ(d.GetText(CWaitDeviceArrival::kTextId), CWaitDeviceArrival::DefaultText());
    // First arrival: the scanner is back from its restart.
    ASSERT_TRUE(WaitUntil([&] { return arrival.ArrivalsSeen() == 1; }));
    TimeScaleScope::Skip(2000ms);
    // Firing the timer by hand and then processing events makes the window check right away, so
    // any reopen due at this moment would already show in ReopenAttempts.
    FireTimer(d, CWaitDeviceArrival::kArrivalTimer);
    ProcessEvents();
    EXPECT_EQ(arrival.ReopenAttempts(), 0);
    // Second arrival 2 s later: the 4 s start again.
    bench_.Device().Detach();
    bench_.Device().Attach(platform::DeviceBus::Instance());
    ASSERT_TRUE(WaitUntil([&] { return arrival.ArrivalsSeen() == 2; }));
    // Trace: first arrival at 0 s, second at 2 s, now 5 s; the count restarted at the second
    // arrival, so only 3 s have passed and there is still no reopen.
    TimeScaleScope::Skip(3000ms);  // 5 s after the first, 3 s after the second
    FireTimer(d, CWaitDeviceArrival::kArrivalTimer);
    ProcessEvents();
    EXPECT_EQ(arrival.ReopenAttempts(), 0);
    // This reaches 4 s after the second arrival, so the single reopen happens and the window ends
    // with IDOK.
    TimeScaleScope::Skip(1000ms);
    EXPECT_TRUE(WaitUntil([&] { return d.IsEnded(); }));
  });
  EXPECT_EQ(result, kit::IDOK);
  EXPECT_EQ(window.ReopenAttempts(), 1);
  EXPECT_EQ(window.ArrivalsSeen(), 2);
  // After the reopen the scanner has left boot mode and answers commands again.
  EXPECT_FALSE(bench_.Scanner().IsBootMode());
  EXPECT_NO_THROW(bench_.Scanner().TestUnitReady()) << "the scanner is open again";
}

TEST_F(DeviceArrivalWindow, WithoutNotificationsTheFirstReopenComesAfterTwelveSeconds) {
  // The service the window subscribes through watches an empty bus.
  platform::DeviceBus quietBus;
  // The library the window loads watches a bus with no devices on it, so the window never sees an
  // arrival and can only reopen on its twelve-second fallback.
  platform::sti::Library::SetLoader([&quietBus] { return std::make_unique<platform::sti::Library>(quietBus); });
  TimeScaleScope realTime(1.0);
  CWaitDeviceArrival window(bench_.Scanner(), "Wait!\nA little more.");
  const int result = kit::testing::RunModal(window, [&](kit::Dialog& d) {
    const std::uint64_t started = platform::Clock::Now();
    // The transport finds the scanner through the real service again.
    platform::sti::Library::SetLoader({});
    auto& arrival = static_cast<CWaitDeviceArrival&>(d);
    EXPECT_EQ(d.GetText(CWaitDeviceArrival::kTextId), "Wait!\nA little more.");
    ASSERT_TRUE(bench_.Device().WaitUntilOnline(5000ms));
    // Both times come from platform::Clock, so this counts logical milliseconds spent while
    // waiting for the virtual scanner to finish its 400 ms restart.
    const auto spent = std::chrono::milliseconds(platform::Clock::Now() - started);
    ASSERT_LT(spent, 11900ms);
    // Brings logical time to 11.9 s after start; for example, 450 ms spent gives a skip of 11450
    // ms, leaving the window 100 ms short of its reopen.
    TimeScaleScope::Skip(11900ms - spent);
    FireTimer(d, CWaitDeviceArrival::kArrivalTimer);
    ProcessEvents();
    EXPECT_EQ(arrival.ReopenAttempts(), 0);
    EXPECT_EQ(arrival.ArrivalsSeen(), 0);
    // The last 100 ms reaches twelve seconds, and the window reopens without having counted a
    // single arrival.
    TimeScaleScope::Skip(100ms);
    EXPECT_TRUE(WaitUntil([&] { return d.IsEnded(); }));
  });
  EXPECT_EQ(result, kit::IDOK);
  EXPECT_EQ(window.ReopenAttempts(), 1);
}

TEST_F(DeviceArrivalWindow, AFailedReopenTriesAgainFourSecondsLater) {
  TimeScaleScope realTime(1.0);
  CWaitDeviceArrival window(bench_.Scanner());
  const int result = kit::testing::RunModal(window, [&](kit::Dialog& d) {
    auto& arrival = static_cast<CWaitDeviceArrival&>(d);
    ASSERT_TRUE(WaitUntil([&] { return arrival.ArrivalsSeen() == 1; }));
    // Unplugged after the first arrival, so the reopen four seconds later fails.
    bench_.Device().Unplug();
    TimeScaleScope::Skip(4000ms);
    // The failed attempt is counted, but the window stays open to try again.
    ASSERT_TRUE(WaitUntil([&] { return arrival.ReopenAttempts() == 1; }));
    EXPECT_FALSE(d.IsEnded());
    bench_.Device().Plug();  // an arrival: 4 s from now it opens
    ASSERT_TRUE(WaitUntil([&] { return arrival.ArrivalsSeen() == 2; }));
    EXPECT_EQ(arrival.ReopenAttempts(), 1);
    // Four seconds after the replug arrival the second attempt succeeds, which gives two attempts
    // in all.
    TimeScaleScope::Skip(4000ms);
    EXPECT_TRUE(WaitUntil([&] { return d.IsEnded(); }));
  });
  EXPECT_EQ(result, kit::IDOK);
  EXPECT_EQ(window.ReopenAttempts(), 2);
}

TEST_F(DeviceArrivalWindow, AFailingRestartCommandReachesTheCaller) {
  // With the device unplugged the call throws CCmdError before any window is shown, and no modal
  // script is left waiting.
  bench_.Device().Unplug();
  EXPECT_THROW(WaitForDeviceArrival(bench_.Scanner()), CCmdError);
  EXPECT_EQ(kit::testing::PendingModalScripts(), 0u);
}

TEST_F(DeviceArrivalWindow, EscapeCancelsTheWait) {
  TimeScaleScope realTime(1.0);
  ScriptNextModal([](kit::Dialog& d) { kit::testing::PressKey(d, Qt::Key_Escape); });
  // Escape ends the wait with IDCANCEL, returned straight from WaitForDeviceArrival.
  EXPECT_EQ(WaitForDeviceArrival(bench_.Scanner(), "Wait!"), kit::IDCANCEL);
}

// ---- "Config" window -------------------------------------------------------------

TEST(ConfigWindow, RescanRetriesUntilTheOperatorGivesUp) {
  testsupport::TempDir profile;
  // Each of these tests points the settings store at its own folder and clears it again at the
  // end.
  platform::SettingsStore::Instance().SetDirectory(profile.Path());
  CScannerLumo scanner;
  int shown = 0;
  for (int i = 0; i < 2; ++i) {
    // The loop variable is captured by value, so each script knows whether it is the first showing
    // or the second.
    ScriptNextModal([&, i](kit::Dialog& d) {
      ++shown;
      EXPECT_EQ(d.GetCaption(), "Config");
      EXPECT_EQ(d.GetText(CConfig::kMessageId), "No Devices Found.");
      EXPECT_EQ(d.GetText(CConfig::kRescanId), "&Rescan");
      if (i == 0) {
        kit::testing::Click(d, CConfig::kRescanId);  // nothing there: shown again
      } else {
        kit::testing::PressKey(d, Qt::Key_Escape);
      }
    });
  }
  // No device is on the bus: the first Rescan finds nothing and the window opens again, and Escape
  // on the second showing makes the call return 0.
  EXPECT_EQ(ConnectWithRescan(scanner, {"STI\\VEXOR MX-5270A USB", "STI\\VEXOR MX-5290A USB"}), 0);
  EXPECT_EQ(shown, 2);
  // The candidate names stay on the scanner even though none of them was found.
  EXPECT_EQ(scanner.DeviceNames(), (std::vector<std::string>{"STI\\VEXOR MX-5270A USB", "STI\\VEXOR MX-5290A USB"}));
  platform::SettingsStore::Instance().SetDirectory({});
}

TEST(ConfigWindow, AScannerAnotherProgramHoldsIsNamedAsInUse) {
  testsupport::TempDir profile;
  platform::SettingsStore::Instance().SetDirectory(profile.Path());
  sim::VirtualScanner device;
  device.Attach(platform::DeviceBus::Instance());
  // Another program holds the scanner (here: this process through its own
  // lock file, which excludes the tool's lock just the same).
  platform::sti::DeviceLockFile other(device.LockName());
  // A zero time-out makes Acquire return at once; the test needs the lock held before the scanner
  // tries to connect.
  ASSERT_EQ(other.Acquire(std::chrono::milliseconds{0}), platform::sti::kOk);
  CScannerLumo scanner;
  ScriptNextModal([](kit::Dialog& d) {
    EXPECT_EQ(d.GetText(CConfig::kMessageId),
              "The scanner is in use by another program (process " + std::to_string(::getpid()) + ").");
    kit::testing::PressKey(d, Qt::Key_Escape);
  });
  EXPECT_EQ(ConnectWithRescan(scanner, {"STI\\VEXOR MX-5270A USB"}), 0);
  // The lock is released before the device is detached, and the settings folder is cleared last.
  other.Release();
  device.Detach();
  platform::SettingsStore::Instance().SetDirectory({});
}

// ---- about window ------------------------------------------------------------------

TEST(AboutWindow, ShowsTheProgramsVersionAfterTheTitle) {
  CAboutDlg about;
  kit::testing::RunModal(about, [](kit::Dialog& d) {
    EXPECT_EQ(d.GetCaption(), "5270Tool");
    const std::string title = d.GetText(CAboutDlg::kTitleId);
    // rfind with position 0 tests only for a prefix, so any version text may follow the title.
    EXPECT_EQ(title.rfind("Service Tool for MX-5270A ", 0), 0u) << title;
    kit::testing::Click(d, kit::IDOK);
  });
  // Result still holds the button that closed the window after RunModal has returned.
  EXPECT_EQ(about.Result(), kit::IDOK);
}

}  // namespace
