// The service main window offscreen on the virtual scanner: buttons by user
// level, the device line and the total count, closing, the counter
// functions, the all-adjustment sequence over stand-in steps, the device-
// change wait, and the screenshot for the README.
#include <QImage>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/AccessCodeLevel.h"
#include "kit/RenderToPng.h"
#include "kit/testing/GTestKit.h"
#include "link/DataPages.h"
#include "maintenance/CCountersDlg.h"
#include "platform/Clock.h"
#include "platform/SettingsStore.h"
#include "scanner/ServiceCounters.h"
#include "support/DocsPictures.h"
#include "ui/CAboutDlg.h"
#include "ui/CLumoToolDlg.h"
#include "ui/CWaitDeviceArrival.h"
#include "ui/CWaitDialog.h"
#include "windows/ShellTestBench.h"

namespace {

using kit::testing::Click;
using kit::testing::RunModal;
using kit::testing::ScriptNextModal;
using kit::testing::TestPrompter;
using kit::testing::WaitUntil;

using Dlg = CLumoToolDlg;

// Buttons shown at the SERVICE level, the nine more of ADMIN (Mecha among
// them), and those that stay hidden at both.
const std::set<int> kServiceButtons = {Dlg::kAllAdjustment, Dlg::kRegistration, Dlg::kLight,       Dlg::kDocumentSensor,
                                       Dlg::kFirmLoad,      Dlg::kDcon,         Dlg::kCheckDevice, Dlg::kCounter,
                                       Dlg::kAbout,         Dlg::kClose};
const std::set<int> kAdminButtons = {Dlg::kTest,        Dlg::kTestScan,   Dlg::kCmosMonitor,
                                     Dlg::kAdConverter, Dlg::kHardware,   Dlg::kInfrared,
                                     Dlg::kPlate,       Dlg::kBoardCheck, Dlg::kMecha};
// Hidden at both SERVICE and ADMIN; kClear appears at the factory level in
// ClearSetsEveryCounterToZeroInTheWaitWindow.
const std::set<int> kHiddenButtons = {Dlg::kImprint, Dlg::kSleep,      Dlg::kAnapro, Dlg::kDfd,
                                      Dlg::kSerial,  Dlg::kInitialize, Dlg::kClear};

// Gives a window 20000 ms to end and names it by caption on timeout. It is also passed directly to
// ScriptNextModal.
void WaitForTheWindowToEnd(kit::Dialog& d) {
  EXPECT_TRUE(WaitUntil([&] { return d.IsEnded(); }, 20000)) << d.TemplateCaption();
}

// TearDown resets the user level because SetUserLevel is process-wide; otherwise the next test
// would start at this test's level.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(bench_.Connect(), 1);
    SetUserLevel(kUserLevelService);
  }
  void TearDown() override { SetUserLevel(kUserLevelNone); }

  // The total is cast to uint32 and stored, so -2 is read back as -2 by a window that shows it
  // signed. Every other counter is set to 17, which gives the {900, 17, …} pattern checked before
  // Clear.
  void SetServicePage(std::int32_t totalCount, const std::string& serial) {
    CScannerLumo& scanner = bench_.Scanner();
    CServiceData page = scanner.ReadServiceData();
    page.SetU32(servicecounters::kTotalCountOffset, static_cast<std::uint32_t>(totalCount));
    for (const std::size_t offset : servicecounters::kCounterOffsets) {
      if (offset != servicecounters::kTotalCountOffset) {
        page.SetU32(offset, 17);
      }
    }
    scanner.WriteServiceData(page);
    scanner.SetSerialNumber(serial);
  }

  // Reads the counters in kCounterOffsets order; the check before Clear shows the total comes
  // first, followed by ten more.
  std::vector<std::uint32_t> Counters() {
    const CServiceData page = bench_.Scanner().ReadServiceData();
    std::vector<std::uint32_t> values;
    for (const std::size_t offset : servicecounters::kCounterOffsets) {
      values.push_back(page.GetU32(offset));
    }
    return values;
  }

  shelltest::VirtualBench bench_;
};

// At each level the shown buttons must equal the expected set exactly. They must lie inside the
// window without overlapping and be enabled with no tooltip.
TEST_F(MainWindow, ButtonsByUserLevel) {
  for (const int level : {kUserLevelService, kUserLevelAdmin}) {
    SetUserLevel(level);
    Dlg window(bench_.Scanner());
    RunModal(window, [&](kit::Dialog& d) {
      std::set<int> expected = kServiceButtons;
      if (level == kUserLevelAdmin) {
        expected.insert(kAdminButtons.begin(), kAdminButtons.end());
      }
      std::vector<int> all = Dlg::FunctionButtons();
      all.push_back(Dlg::kAbout);
      all.push_back(Dlg::kClose);
      std::set<int> shown;
      for (const int id : all) {
        if (d.IsShown(id)) {
          shown.insert(id);
        }
      }
      EXPECT_EQ(shown, expected) << "level " << level;
      for (const int id : kHiddenButtons) {
        EXPECT_FALSE(d.IsShown(id)) << id;
      }
      // Laid out without overlaps, inside the window.
      std::vector<QRect> rects;
      // Each rectangle is compared with all the earlier ones, so every pair is checked once.
      for (const int id : shown) {
        const QRect rect = d.ControlRect(id);
        EXPECT_TRUE(d.rect().contains(rect)) << id;
        for (const QRect& other : rects) {
          EXPECT_FALSE(rect.intersects(other)) << id;
        }
        rects.push_back(rect);
      }
      // Every window of the service tool is built: each button the level
      // shows works, none is disabled with a "not in this build" tip.
      for (const int id : shown) {
        // These ids are left out of the enabled and tooltip check.
        if (id == Dlg::kDeviceLine || id == Dlg::kSeparator || id == Dlg::kTotalLabel || id == Dlg::kTotal) {
          continue;
        }
        EXPECT_TRUE(d.IsEnabled(id)) << id;
        EXPECT_TRUE(d.Control(id)->toolTip().isEmpty()) << id;
      }
      Click(d, Dlg::kClose);
    });
  }
}

// The counter window sets the total to 250 while it is modal. The main window must show the new
// total as soon as the click returns.
TEST_F(MainWindow, CounterButtonOpensTheCounterWindowAndShowsTheNewTotalAfterIt) {
  SetServicePage(100, "A7K40219");
  Dlg window(bench_.Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetText(Dlg::kTotal), "100");
    ScriptNextModal([](kit::Dialog& counter) {
      EXPECT_EQ(counter.TemplateCaption(), "Counter");
      kit::testing::TypeText(counter, CCountersDlg::kTotalEdit, "250");
      Click(counter, CCountersDlg::kTotalSet);
      Click(counter, CCountersDlg::kClose);
    });
    Click(d, Dlg::kCounter);
    EXPECT_EQ(d.GetText(Dlg::kTotal), "250");
    Click(d, Dlg::kClose);
  });
}

// With a serial the line is the device name, eight spaces, "Serial No : " and the serial; with an
// empty serial it is the name alone. A total of -2 is shown signed.
TEST_F(MainWindow, TheDeviceLineShowsTheSerialNumberWhenThereIsOne) {
  struct Case {
    std::int32_t total;
    std::string serial;
    std::string total_text;
  };
  const Case cases[] = {{123456, "A7K40219", "123456"}, {-2, "", "-2"}};
  for (const Case& c : cases) {
    SetServicePage(c.total, c.serial);
    Dlg window(bench_.Scanner());
    RunModal(window, [&](kit::Dialog& d) {
      const std::string name = bench_.Scanner().GetOpenedDeviceName();
      ASSERT_FALSE(name.empty());
      EXPECT_EQ(d.GetText(Dlg::kDeviceLine), c.serial.empty() ? name : name + "        Serial No : " + c.serial);
      EXPECT_EQ(d.GetText(Dlg::kTotal), c.total_text);
      d.EndDialog(kit::IDCANCEL);
    });
  }
}

// The tool reopened on a scanner left in its boot program (a load that broke
// off): the device line says so, and nothing but Firm Load (and the window's
// own About and Close) can be used, by click or keypad, at either level.
TEST_F(MainWindow, InBootModeTheLineSaysBootProgramAndOnlyFirmLoadWorks) {
  // The scanner is put into boot mode and the bench reconnects to it. The 4711 written to the page
  // does not appear, because the window shows "0" in boot mode.
  SetServicePage(4711, "A7K40219");
  bench_.Scanner().EnterBootMode();
  bench_.Scanner().Close();
  ASSERT_TRUE(bench_.Device().WaitUntilOnline());
  ASSERT_EQ(bench_.Connect(), 1);
  ASSERT_TRUE(bench_.Scanner().IsBootMode());
  for (const int level : {kUserLevelService, kUserLevelAdmin}) {
    SetUserLevel(level);
    int firmLoadOpened = 0;
    int registrationRun = 0;
    ServiceFunctions functions = DefaultServiceFunctions();
    // Returns true on every call while counting the calls, so a run would show up in
    // registrationRun.
    functions.registration = [&](kit::Dialog&, CScanner&, int, bool) { return ++registrationRun > 0; };
    functions.firmLoad = [&](kit::Dialog&, CScanner&) { ++firmLoadOpened; };
    Dlg window(bench_.Scanner(), functions);
    RunModal(window, [&](kit::Dialog& d) {
      EXPECT_EQ(d.GetText(Dlg::kTotal), "0");
      EXPECT_EQ(d.GetText(Dlg::kDeviceLine), bench_.Scanner().GetOpenedDeviceName() + "        Boot program");
      std::vector<int> all = Dlg::FunctionButtons();
      all.push_back(Dlg::kAbout);
      all.push_back(Dlg::kClose);
      for (const int id : all) {
        const bool usable = id == Dlg::kFirmLoad || id == Dlg::kAbout || id == Dlg::kClose;
        EXPECT_EQ(d.IsEnabled(id), usable) << "level " << level << " button " << id;
        // A button this build has says why it cannot be used now.
        if (!usable && d.Control(id)->toolTip().toStdString() != "This window is not part of this build yet.") {
          EXPECT_EQ(d.Control(id)->toolTip().toStdString(),
                    "The scanner runs its boot program: only Firm Load works until it restarts.")
              << id;
        }
      }
      EXPECT_EQ(d.Control(Dlg::kCounter)->toolTip().toStdString(),
                "The scanner runs its boot program: only Firm Load works until it restarts.");
      kit::testing::PressKey(d, Qt::Key_1, Qt::KeypadModifier);  // All Adjustment starts with registration
      // Zero shows that the keypad shortcut respects the disabled state.
      EXPECT_EQ(registrationRun, 0);
      Click(d, Dlg::kFirmLoad);
      EXPECT_EQ(firmLoadOpened, 1);
      d.EndDialog(kit::IDCANCEL);
    });
    // The firm-load function here only counts, so boot mode survives each window and both levels
    // see it.
    EXPECT_TRUE(bench_.Scanner().IsBootMode());
  }
}

// A load that brings the main program back gives every button back.
TEST_F(MainWindow, AFirmLoadThatEndsInTheMainProgramEnablesTheButtonsAgain) {
  bench_.Scanner().EnterBootMode();
  bench_.Scanner().Close();
  ASSERT_TRUE(bench_.Device().WaitUntilOnline());
  ASSERT_EQ(bench_.Connect(), 1);
  ServiceFunctions functions;
  functions.counter = [](kit::Dialog&, CScanner&) {};
  // Power-cycles and reconnects into the main program. Only counter and firmLoad are given, and
  // Counter goes from disabled to enabled with no tooltip, so the window refreshes after Firm Load
  // returns.
  functions.firmLoad = [this](kit::Dialog&, CScanner& scanner) {
    scanner.Close();
    bench_.Device().PowerCycle();
    ASSERT_TRUE(bench_.Device().WaitUntilOnline());
    ASSERT_EQ(scanner.Connect(0), 1);
  };
  Dlg window(bench_.Scanner(), functions);
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_FALSE(d.IsEnabled(Dlg::kCounter));
    Click(d, Dlg::kFirmLoad);
    EXPECT_FALSE(bench_.Scanner().IsBootMode());
    EXPECT_EQ(d.GetText(Dlg::kDeviceLine).find("Boot program"), std::string::npos) << d.GetText(Dlg::kDeviceLine);
    EXPECT_TRUE(d.IsEnabled(Dlg::kCounter));
    EXPECT_TRUE(d.Control(Dlg::kCounter)->toolTip().isEmpty());
    d.EndDialog(kit::IDCANCEL);
  });
}

TEST_F(MainWindow, EveryWayOfClosingStoresTheScanSettingsAsDefaults) {
  using Close = std::function<void(kit::Dialog&)>;
  const std::vector<std::pair<const char*, Close>> ways = {
      {"Close", [](kit::Dialog& d) { Click(d, Dlg::kClose); }},
      {"Escape", [](kit::Dialog& d) { kit::testing::PressKey(d, Qt::Key_Escape); }},
      {"Ctrl+Num 9",
       [](kit::Dialog& d) { kit::testing::PressKey(d, Qt::Key_9, Qt::ControlModifier | Qt::KeypadModifier); }},
  };
  // Each pass raises the resolution by 50 (200, 250, 300), so each check sees a value the pass
  // before did not write.
  bench_.Scanner().LoadSettings();  // as start-up does
  int resolution = 150;
  for (const auto& [name, close] : ways) {
    resolution += 50;
    bench_.Scanner().SetResolution(resolution, resolution);
    Dlg window(bench_.Scanner());
    // The init-capture copies the binding's function into the lambda.
    RunModal(window, [&, close = close](kit::Dialog& d) {
      kit::testing::PressKey(d, Qt::Key_Return);  // Enter neither closes the tool nor starts an adjustment
      EXPECT_FALSE(d.IsEnded());
      close(d);
      EXPECT_TRUE(d.IsEnded()) << name;
    });
    EXPECT_EQ(platform::SettingsStore::Instance().GetInt("Scanner", "XResolution", 0), resolution) << name;
    EXPECT_EQ(platform::SettingsStore::Instance().GetInt("Scanner", "YResolution", 0), resolution) << name;
  }
}

// The clearing runs inside the "Wait!" window. Afterwards all eleven counters are 0, while the
// serial, which is not a counter, stays in the device line.
TEST_F(MainWindow, ClearSetsEveryCounterToZeroInTheWaitWindow) {
  SetUserLevel(kUserLevelFactory);  // the level that sees it
  SetServicePage(900, "A7K40219");
  ASSERT_EQ(Counters(), (std::vector<std::uint32_t>{900, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17}));
  Dlg window(bench_.Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_TRUE(d.IsShown(Dlg::kClear));
    EXPECT_EQ(d.GetText(Dlg::kTotal), "900");
    ScriptNextModal([](kit::Dialog& wait) {
      EXPECT_EQ(wait.GetText(CWaitDialog::kTextId), "Wait!");
      WaitForTheWindowToEnd(wait);
    });
    Click(d, Dlg::kClear);
    EXPECT_EQ(d.GetText(Dlg::kTotal), "0");
    EXPECT_NE(d.GetText(Dlg::kDeviceLine).find("Serial No : A7K40219"), std::string::npos)
        << "the serial number is no counter";
    d.EndDialog(kit::IDCANCEL);
  });
  EXPECT_EQ(Counters(), std::vector<std::uint32_t>(11, 0));
}

// Initialize makes the virtual scanner restart, so the test waits for it to come back. Unplugging
// then makes the page unreadable: the total shows 0 and the device line shows the name alone. No
// message box is asked at any point. Plug restores the device afterwards.
TEST_F(MainWindow, CommandErrorsOfInitializeAndClearAreIgnored) {
  SetUserLevel(kUserLevelFactory);
  SetServicePage(900, "A7K40219");
  Dlg window(bench_.Scanner());
  TestPrompter prompter;  // nothing is shown
  RunModal(window, [&](kit::Dialog& d) {
    // The virtual scanner answers InitializeScanner by restarting, so
    // whether the clearing after it still reaches the scanner depends on
    // timing; either way the window goes on.
    Click(d, Dlg::kInitialize);
    EXPECT_FALSE(d.IsEnded());
    ASSERT_TRUE(bench_.Device().WaitUntilOnline());
    bench_.Device().Unplug();
    ScriptNextModal(WaitForTheWindowToEnd);
    Click(d, Dlg::kClear);
    EXPECT_EQ(d.GetText(Dlg::kTotal), "0") << "an unreadable page shows 0";
    EXPECT_EQ(d.GetText(Dlg::kDeviceLine), bench_.Scanner().GetOpenedDeviceName());
    EXPECT_FALSE(d.IsEnded());
    d.EndDialog(kit::IDCANCEL);
  });
  EXPECT_TRUE(prompter.Asked().empty());
  bench_.Device().Plug();
}

// The steps of All Adjustment as stand-ins that record what they were given.
struct RecordedSteps {
  std::vector<std::string> calls;
  bool registrationOk = true;
  int correctionResult = 0;

  ServiceFunctions Functions() {
    ServiceFunctions functions;
    functions.registration = [this](kit::Dialog&, CScanner&, int run, bool numbered) {
      calls.push_back("registration " + std::to_string(run) + (numbered ? " numbered" : ""));
      return registrationOk;
    };
    functions.buildCorrectionData = [this](CScanner&, int mode) {
      calls.push_back("correction data " + std::to_string(mode));
      return correctionResult;
    };
    functions.documentSensor = [this](kit::Dialog&, CScanner&, int run, bool numbered) {
      calls.push_back("document sensor " + std::to_string(run) + (numbered ? " numbered" : ""));
      return true;
    };
    return functions;
  }
};

// Runs 1 and 3 are numbered, and the middle correction step, the wait text's "No.2", uses mode 0.
// No scripts are left pending, so both the wait window and the device-arrival window opened, in
// that order.
TEST_F(MainWindow, AllAdjustmentNumbersItsThreeStepsAndEndsWithCompleted) {
  RecordedSteps steps;
  std::string waitText;
  Dlg window(bench_.Scanner(), steps.Functions());
  TestPrompter prompter;
  prompter.ExpectMessage("Completed");
  RunModal(window, [&](kit::Dialog& d) {
    ASSERT_TRUE(d.IsEnabled(Dlg::kAllAdjustment));
    ScriptNextModal([&](kit::Dialog& wait) {
      waitText = wait.GetText(CWaitDialog::kTextId);
      WaitForTheWindowToEnd(wait);
    });
    ScriptNextModal([&](kit::Dialog& arrival) {
      EXPECT_EQ(arrival.GetText(CWaitDeviceArrival::kTextId), "Wait!\nA little more.");
      WaitForTheWindowToEnd(arrival);
    });
    // Keypad 1 starts the sequence.
    kit::testing::PressKey(d, Qt::Key_1, Qt::KeypadModifier);
    EXPECT_FALSE(static_cast<Dlg&>(d).IsAllAdjustmentRunning());
    d.EndDialog(kit::IDCANCEL);
  });
  EXPECT_EQ(steps.calls,
            (std::vector<std::string>{"registration 1 numbered", "correction data 0", "document sensor 3 numbered"}));
  EXPECT_EQ(waitText, "No.2\n\nWait!\nA minute to complete for Light Adjustment.");
  EXPECT_EQ(kit::testing::PendingModalScripts(), 0u);
}

// A correction result of -1 ends the sequence before the document sensor step, and "Completed" is
// not shown. The single Registration afterwards runs as number 3, so the sequence had already used
// runs 1 and 2.
TEST_F(MainWindow, AnAbortedStepEndsAllAdjustmentWithoutCompleted) {
  RecordedSteps steps;
  steps.correctionResult = -1;
  Dlg window(bench_.Scanner(), steps.Functions());
  TestPrompter prompter;  // no "Completed"
  RunModal(window, [&](kit::Dialog& d) {
    // Only the second step's wait window opens before the sequence ends, so only one script is
    // queued.
    ScriptNextModal(WaitForTheWindowToEnd);
    Click(d, Dlg::kAllAdjustment);
    EXPECT_FALSE(static_cast<Dlg&>(d).IsAllAdjustmentRunning());
    // A single step afterwards is not numbered and counts on.
    steps.registrationOk = false;
    Click(d, Dlg::kRegistration);
    d.EndDialog(kit::IDCANCEL);
  });
  EXPECT_EQ(steps.calls, (std::vector<std::string>{"registration 1 numbered", "correction data 0", "registration 3"}));
}

// Without a registration function, All Adjustment is disabled, and keypad 1, 2 and 7 neither open
// anything nor close the window.
TEST_F(MainWindow, KeypadOneDoesNothingWhileAllAdjustmentIsNotAvailable) {
  ServiceFunctions withoutAdjustments = DefaultServiceFunctions();
  withoutAdjustments.registration = nullptr;
  Dlg window(bench_.Scanner(), withoutAdjustments);
  TestPrompter prompter;
  RunModal(window, [&](kit::Dialog& d) {
    ASSERT_FALSE(d.IsEnabled(Dlg::kAllAdjustment));
    kit::testing::PressKey(d, Qt::Key_1, Qt::KeypadModifier);
    kit::testing::PressKey(d, Qt::Key_2, Qt::KeypadModifier);
    kit::testing::PressKey(d, Qt::Key_7, Qt::KeypadModifier);
    EXPECT_FALSE(d.IsEnded());
    d.EndDialog(kit::IDCANCEL);
  });
  EXPECT_TRUE(prompter.Asked().empty());
}

TEST_F(MainWindow, AboutAndFirmLoadOpenTheirWindows) {
  Dlg window(bench_.Scanner());
  TestPrompter prompter;
  prompter.CancelFile();  // the Firm Load window asks for its file first
  RunModal(window, [&](kit::Dialog& d) {
    ScriptNextModal([](kit::Dialog& about) {
      EXPECT_EQ(about.TemplateCaption(), "5270Tool");
      // rfind with position 0 matches only at the start, so this checks that the title begins with
      // the text.
      EXPECT_EQ(about.GetText(CAboutDlg::kTitleId).rfind("Service Tool for MX-5270A", 0), 0u);
      Click(about, kit::IDOK);
    });
    Click(d, Dlg::kAbout);
    Click(d, Dlg::kFirmLoad);
    d.EndDialog(kit::IDCANCEL);
  });
  // The one prompt is Firm Load's file dialog, cancelled, with default extension "MOT".
  const auto asked = prompter.Asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, kit::testing::AskedPrompt::Kind::File);
  EXPECT_EQ(asked[0].file.defaultExtension, "MOT");
}

// A firmware load leaves the scanner in its boot program; the main window
// says so as soon as the Firm Load window has closed.
TEST_F(MainWindow, FirmLoadIsFollowedByARefresh) {
  SetServicePage(4711, "A7K40219");
  ServiceFunctions functions;
  // Leaves the scanner in boot mode and reconnects. The line and the total must change right after
  // the click, without reopening the window.
  functions.firmLoad = [this](kit::Dialog&, CScanner& scanner) {
    scanner.EnterBootMode();
    ASSERT_TRUE(bench_.Device().WaitUntilOnline());
    ASSERT_EQ(scanner.Connect(3), 1);
  };
  Dlg window(bench_.Scanner(), functions);
  RunModal(window, [&](kit::Dialog& d) {
    const std::string name = bench_.Scanner().GetOpenedDeviceName();
    EXPECT_EQ(d.GetText(Dlg::kDeviceLine), name + "        Serial No : A7K40219");
    Click(d, Dlg::kFirmLoad);
    EXPECT_EQ(d.GetText(Dlg::kDeviceLine), name + "        Boot program");
    EXPECT_EQ(d.GetText(Dlg::kTotal), "0");
    d.EndDialog(kit::IDCANCEL);
  });
}

// Attaching a second virtual scanner to the device bus is one device change, and it is counted no
// sooner than 1500 clock units later. Detaching is the second change.
TEST_F(MainWindow, ADeviceChangeIsFollowedByAWaitOfOneAndAHalfSeconds) {
  Dlg window(bench_.Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    auto& main = static_cast<Dlg&>(d);
    const std::uint64_t before = platform::Clock::Now();
    sim::VirtualScanner::Options options;
    options.internalName = "virtual:main-window-other";
    sim::VirtualScanner other(options);
    other.Attach(platform::DeviceBus::Instance());
    ASSERT_TRUE(WaitUntil([&] { return main.DeviceChangesSeen() == 1; }));
    EXPECT_GE(platform::Clock::Now() - before, 1500u);
    other.Detach();
    ASSERT_TRUE(WaitUntil([&] { return main.DeviceChangesSeen() == 2; }));
    d.EndDialog(kit::IDCANCEL);
  });
}

// The button opens the "Adjustment" runner, which ends with 1. The device then holds a measured
// feed sensor value and a document sensor value of 0, and no prompt was asked.
TEST_F(MainWindow, TheDocumentSensorButtonRunsItsAdjustmentInTheRunner) {
  TestPrompter prompter;
  Dlg window(bench_.Scanner());
  int runnerResult = 0;
  std::string runnerCaption;
  RunModal(window, [&](kit::Dialog& d) {
    ScriptNextModal([&](kit::Dialog& runner) {
      runnerCaption = runner.TemplateCaption();
      EXPECT_TRUE(WaitUntil([&] { return runner.IsEnded(); }, 20000));
      runnerResult = runner.Result();
    });
    Click(d, Dlg::kDocumentSensor);
    d.EndDialog(kit::IDCANCEL);
  });
  EXPECT_EQ(runnerCaption, "Adjustment");
  EXPECT_EQ(runnerResult, 1);
  const sim::Calibration calibration = bench_.Device().GetStatus().calibration;
  const sim::Calibration factory = sim::Calibration::Factory();
  EXPECT_NE(calibration.feedSensorValue, factory.feedSensorValue) << "the measured value was stored";
  EXPECT_EQ(calibration.documentSensorValue, 0);
  EXPECT_TRUE(prompter.Asked().empty());
}

// Counts the distinct pixel values. The test needs more than 20, which rules out a blank or
// single-coloured render.
int DistinctColours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      colours.insert(image.pixel(x, y));
    }
  }
  return static_cast<int>(colours.size());
}

// docs/service-main-window.png is this picture at the SERVICE level, as
// ./run shows it on a fresh virtual scanner with a fresh profile; the ADMIN
// one is written beside it for comparison (scripts/render-docs).
TEST_F(MainWindow, RendersForTheDocs) {
  // The fresh page's total is cast to signed, the way the window shows it.
  const CServiceData page = bench_.Scanner().ReadServiceData();
  const std::string total = std::to_string(static_cast<std::int32_t>(page.GetU32(servicecounters::kTotalCountOffset)));
  for (const auto& [level, name] : {std::pair{kUserLevelService, "service-main-window.png"},
                                    std::pair{kUserLevelAdmin, "service-main-window-admin.png"}}) {
    SetUserLevel(level);
    Dlg window(bench_.Scanner());
    const QImage client = kit::RenderToImage(window);
    const QImage framed = kit::RenderToImage(window, {.frame = true});
    // The client render has the window's size; the framed one is taller because it adds the frame.
    EXPECT_EQ(client.size(), window.size());
    EXPECT_GT(framed.height(), client.height());
    EXPECT_GT(DistinctColours(client), 20);
    EXPECT_EQ(window.GetText(Dlg::kTotal), total) << "the count of a fresh scanner";
    EXPECT_TRUE(kit::RenderToPng(window, testsupport::DocsPicturePath(name).string(), {.frame = true}));
    window.Destroy();
  }
}

}  // namespace
