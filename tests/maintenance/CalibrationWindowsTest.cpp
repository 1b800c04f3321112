// The double-feed detection, imprinter registration, registration data and
// feed sensor windows on the virtual scanner.
#include <array>
#include <cstdint>
#include <string>

#include "base/Localisation.h"
#include "kit/testing/GTestKit.h"
#include "maintenance/CFeedSensorAdjustmentDlg.h"
#include "maintenance/CImprinterResistDlg.h"
#include "maintenance/CInfraredDFDDlg.h"
#include "maintenance/CRegistDataDlg.h"
#include "maintenance/MaintenanceBench.h"
#include "scanner/CalibrationValues.h"
#include "scanner/NumberText.h"
#include "ui/CWaitDialog.h"

namespace {

using kit::testing::Click;
using kit::testing::FireTimer;
using kit::testing::PressKey;
using kit::testing::RunModal;
using kit::testing::ScriptNextModal;
using kit::testing::TestPrompter;
using kit::testing::TypeText;
using kit::testing::WaitUntil;
using maintenancetest::MaintenanceWindow;

// ---- double-feed detection ------------------------------------------------------------

using Dfd = CInfraredDFDDlg;

// Fixture for the double-feed detection window. Its helpers write and read the four 16-bit
// parameters through the scanner object, so each test can set a known start and check what Set
// left behind.
class DfdWindow : public MaintenanceWindow {
 protected:
  // DA initial value, coefficient, divisor and the decision target.
  void StoreDfd(std::uint16_t daInit, std::uint16_t coefficient, std::uint16_t divisor, std::uint16_t target) {
    // The array order fixes the byte offsets read back by StoredDfd: 0 holds the DA initial value,
    // 2 the coefficient, 4 the divisor and 6 the decision target.
    Scanner().WriteDfdData(std::array<std::uint16_t, 4>{daInit, coefficient, divisor, target});
  }
  // `at` is a byte offset, not an index, so the four values are read at 0, 2, 4 and 6.
  std::uint16_t StoredDfd(std::size_t at) { return Scanner().ReadDfdData().GetU16(at); }
};

// The window opens with Hex checked, so every field is hex until Dec is clicked. Thickness is
// coefficient over divisor: 3000 / 30 = 100, shown as 64 in hex. The coefficient 3000 is BB8, DA
// 0x100 is 256 and the light 0x40 is 64.
TEST_F(DfdWindow, OpensInHexAndShowsTheThicknessTheStoredValuesGive) {
  StoreDfd(0x100, 3000, 30, 0x1234);
  calibration::WriteLight(Scanner(), 0x40);
  Dfd window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetCheck(Dfd::kHex), 1);
    EXPECT_EQ(d.GetText(Dfd::kThickness), "64");
    EXPECT_EQ(d.GetText(Dfd::kCoefficient), "BB8");
    EXPECT_EQ(d.GetText(Dfd::kDaInit), "100");
    EXPECT_EQ(d.GetText(Dfd::kLight), "40");
    Click(d, Dfd::kDec);
    EXPECT_EQ(d.GetText(Dfd::kThickness), "100");
    EXPECT_EQ(d.GetText(Dfd::kCoefficient), "3000");
    EXPECT_EQ(d.GetText(Dfd::kDaInit), "256");
    EXPECT_EQ(d.GetText(Dfd::kLight), "64");
    Click(d, Dfd::kClose);
  });
}

TEST_F(DfdWindow, SetWritesTheDivisorForTheTypedThicknessAndKeepsTheTarget) {
  StoreDfd(0x100, 3000, 30, 0x1234);
  calibration::WriteLight(Scanner(), 0x40);
  Dfd window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    // Switching to decimal first makes the typed 120 and 300 decimal values.
    Click(d, Dfd::kDec);
    TypeText(d, Dfd::kThickness, "120");
    TypeText(d, Dfd::kDaInit, "300");
    // The light is unchanged, so no light write may reach the scanner: a
    // fault waiting for one would show a message the script does not expect.
    Fail(maintenancetest::kVendor, 0x80);
    // Set derives the divisor from the typed thickness and the stored coefficient, 3000 / 120 =
    // 25, and writes the typed DA initial value 300 at offset 0.
    Click(d, Dfd::kSet);
    EXPECT_EQ(d.GetText(Dfd::kThickness), "120");
    Click(d, Dfd::kClose);
  });
  // A fault no command met stays armed, so it is cleared before the reads below.
  Device().ClearFaults();
  EXPECT_EQ(StoredDfd(0), 300);
  EXPECT_EQ(StoredDfd(2), 3000);
  EXPECT_EQ(StoredDfd(4), 25);
  EXPECT_EQ(StoredDfd(6), 0x1234) << "the decision target survives the write";
  EXPECT_EQ(calibration::ReadLight(Scanner()), 0x40);
}

// The light field takes hex, as the window opens in hex. The typed 7f is written as the one byte
// 0x7F and shown back in upper case.
TEST_F(DfdWindow, AChangedLightIsWrittenAsOneByte) {
  StoreDfd(0, 3000, 30, 0);
  calibration::WriteLight(Scanner(), 0x40);
  Dfd window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    TypeText(d, Dfd::kLight, "7f");
    Click(d, Dfd::kSet);
    EXPECT_EQ(d.GetText(Dfd::kLight), "7F");
    Click(d, Dfd::kClose);
  });
  EXPECT_EQ(calibration::ReadLight(Scanner()), 0x7F);
}

// Each case is no number or no value that can be written as typed. Thickness 0 has no divisor, and
// BB9 (3001) gives 3000 / 3001 = 0. Coefficient 10000 hex is 65536, beyond 16 bits. 1G is no hex
// number, light 100 hex is 256, beyond one byte, and x is no gauge. Each gives one Illegal Value
// message and leaves the stored values unchanged.
TEST_F(DfdWindow, EntriesThatCannotBeWrittenAsTypedAreRefused) {
  struct Case {
    int field;
    const char* typed;
  };
  const Case cases[] = {{Dfd::kThickness, "0"}, {Dfd::kThickness, "BB9"}, {Dfd::kCoefficient, "10000"},
                        {Dfd::kDaInit, "1G"},   {Dfd::kLight, "100"},     {Dfd::kCalGauge, "x"}};
  for (const Case& c : cases) {
    // Fresh values per case let each check compare against a known 5 and 30.
    StoreDfd(5, 3000, 30, 9);
    TestPrompter prompter;
    prompter.ExpectMessage(LocText("Illegal Value"));
    Dfd window(Scanner());
    RunModal(window, [&](kit::Dialog& d) {
      TypeText(d, c.field, c.typed);
      Click(d, Dfd::kSet);
      Click(d, Dfd::kClose);
    });
    EXPECT_EQ(StoredDfd(0), 5) << c.typed;
    EXPECT_EQ(StoredDfd(4), 30) << c.typed;
  }
}

// No thickness can be worked out from divisor 0, so the field shows the no-thickness text. Set
// meets that text and is refused with one message, and the stored divisor stays 0.
TEST_F(DfdWindow, AStoredDivisorOfZeroShowsNoThicknessAndTheWindowStillOpens) {
  StoreDfd(0, 3000, 0, 0);
  TestPrompter prompter;
  prompter.ExpectMessage(LocText("Illegal Value"));
  Dfd window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetText(Dfd::kThickness), Dfd::kNoThickness);
    Click(d, Dfd::kSet);
    Click(d, Dfd::kClose);
  });
  EXPECT_EQ(StoredDfd(4), 0);
}

TEST_F(DfdWindow, CalculatorLineAndItsValuesKeptInTheSettings) {
  {
    Dfd window(Scanner());
    RunModal(window, [&](kit::Dialog& d) {
      EXPECT_EQ(d.GetText(Dfd::kCalResult), "0 * 0 / 0 = 0.0[um]");
      Click(d, Dfd::kDec);
      TypeText(d, Dfd::kCalThickness, "100");
      TypeText(d, Dfd::kCalAd, "150");
      TypeText(d, Dfd::kCalGauge, "0");
      Click(d, Dfd::kCal);
      EXPECT_EQ(d.GetText(Dfd::kCalResult), "100 * 150 / 0 = 0.0[um]");
      TypeText(d, Dfd::kCalGauge, "-60");
      Click(d, Dfd::kCal);
      EXPECT_EQ(d.GetText(Dfd::kCalResult), "100 * 150 / -60 = -250.0[um]");
      Click(d, Dfd::kClose);
    });
  }
  // A new window takes the calculator values from the settings and shows them in hex again: 100 as
  // 64 and -60 as its 32-bit two's complement FFFFFFC4. The result line keeps its decimal text.
  Dfd again(Scanner());
  RunModal(again, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetText(Dfd::kCalThickness), "64");
    EXPECT_EQ(d.GetText(Dfd::kCalGauge), "FFFFFFC4");
    EXPECT_EQ(d.GetText(Dfd::kCalResult), "100 * 150 / -60 = -250.0[um]");
    Click(d, Dfd::kClose);
  });
}

TEST_F(DfdWindow, ShowsTheDetectorLevelsOneReadingPerTimerTick) {
  Dfd window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    // Each pass fires the reading timer once, and the loop stops when the window has shown three
    // readings.
    EXPECT_TRUE(WaitUntil([&] {
      FireTimer(d, Dfd::kReadingTimer);
      return window.ReadingsShown() >= 3;
    }));
    // Each channel text must parse as a hex number of at most one byte.
    EXPECT_TRUE(numbertext::ParseHex(d.GetText(Dfd::kChannel2), 0xFF).has_value()) << d.GetText(Dfd::kChannel2);
    EXPECT_TRUE(numbertext::ParseHex(d.GetText(Dfd::kChannel3), 0xFF).has_value()) << d.GetText(Dfd::kChannel3);
    Click(d, Dfd::kClose);
  });
}

// The motor button toggles. The first click starts the feed motor at speed 300 and the second
// stops it. The third starts it again, so that closing with the motor running can be checked.
TEST_F(DfdWindow, MotorButtonRunsTheFeedMotorAtSpeed300) {
  Dfd window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    Click(d, Dfd::kMotor);
    const auto running = Device().GetStatus().mechanics.mainMotor;
    EXPECT_TRUE(running.running);
    EXPECT_EQ(running.speed, 300);
    Click(d, Dfd::kMotor);
    EXPECT_FALSE(Device().GetStatus().mechanics.mainMotor.running);
    Click(d, Dfd::kMotor);
    Click(d, Dfd::kClose);
  });
  EXPECT_FALSE(Device().GetStatus().mechanics.mainMotor.running) << "closing stops a running motor";
}

// Vendor sub-code 0x20 fails the read at opening. The prompter answers the one error message with
// Ok, and Set stays disabled so values never read cannot be written.
TEST_F(DfdWindow, ParametersThatCouldNotBeReadCannotBeSet) {
  Fail(maintenancetest::kVendor, 0x20);
  TestPrompter prompter;
  prompter.Reply(kit::Answer::Ok);
  Dfd window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_FALSE(d.IsEnabled(Dfd::kSet));
    Click(d, Dfd::kClose);
  });
  EXPECT_EQ(prompter.MessageTexts().size(), 1u);
}

// ---- imprinter registration ---------------------------------------------------------------

using Imprinter = CImprinterResistDlg;

// Fixture whose helper scripts the wait window that Set opens as a modal dialog.
class ImprinterWindow : public MaintenanceWindow {
 protected:
  void WaitWindowEnds() {
    // Call this before the Click that opens the wait window, since ScriptNextModal acts on the
    // next modal dialog. The script only waits for that window to end by itself.
    ScriptNextModal([](kit::Dialog& wait) { EXPECT_TRUE(WaitUntil([&] { return wait.IsEnded(); })); });
  }
};

// Distances are stored in units of 1/1200 inch, so 1200 shows as 25.4 mm and -600 as -12.7 mm. The
// brace order is trailing then leading, as the trailing and leading checks of the next test
// confirm.
TEST_F(ImprinterWindow, ShowsMillimetresAndWritesTheTypedDistancesInTheWaitWindow) {
  calibration::WriteImprinterRegist(Scanner(), {-600, 1200});
  Imprinter window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetText(Imprinter::kLeadingEdit), "25.4");
    EXPECT_EQ(d.GetText(Imprinter::kTrailingEdit), "-12.7");
    TypeText(d, Imprinter::kLeadingEdit, "-12.7");
    WaitWindowEnds();
    Click(d, Imprinter::kSet);
    EXPECT_EQ(d.GetText(Imprinter::kLeadingEdit), "-12.7");
    // A successful write clears the edit's modified flag.
    EXPECT_FALSE(d.GetModify(Imprinter::kLeadingEdit));
    Click(d, Imprinter::kClose);
  });
  const auto stored = calibration::ReadImprinterRegist(Scanner());
  EXPECT_EQ(stored.leading, -600);
  EXPECT_EQ(stored.trailing, -600);
}

// With nothing edited, Set sends no command. Then abc is no number, and 700 mm is beyond a signed
// 16-bit count of units. Each gives one Illegal Value message, and the stored pair stays 10 and
// 20.
TEST_F(ImprinterWindow, NothingEditedSendsNoCommandAndBadEntriesAreRefused) {
  calibration::WriteImprinterRegist(Scanner(), {10, 20});
  TestPrompter prompter;
  prompter.ExpectMessage(LocText("Illegal Value")).ExpectMessage(LocText("Illegal Value"));
  Imprinter window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    // A command would meet this fault and show its message; none is expected.
    Fail(maintenancetest::kVendor, 0x48);
    Click(d, Imprinter::kSet);
    TypeText(d, Imprinter::kTrailingEdit, "abc");
    Click(d, Imprinter::kSet);
    TypeText(d, Imprinter::kTrailingEdit, "700");
    Click(d, Imprinter::kSet);
    Click(d, Imprinter::kClose);
  });
  Device().ClearFaults();
  const auto stored = calibration::ReadImprinterRegist(Scanner());
  EXPECT_EQ(stored.trailing, 10);
  EXPECT_EQ(stored.leading, 20);
}

TEST_F(ImprinterWindow, AFailedWriteIsShownInTheWaitWindowsMessage) {
  const std::int16_t before = calibration::ReadImprinterRegist(Scanner()).leading;
  TestPrompter prompter;
  prompter.Reply(kit::Answer::Ok);
  Imprinter window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    // 1.0 mm is 1.0 * 1200 / 25.4 = 47.2, rounded to 47 units. The test needs that to differ from
    // the stored value so that Set sends a write.
    ASSERT_NE(before, 47) << "1.0 mm (47) must be a change";
    TypeText(d, Imprinter::kLeadingEdit, "1.0");
    // The write meets this fault. Its error is the one message counted below, and the typed text
    // stays in the edit.
    Fail(maintenancetest::kVendor, 0x48);
    WaitWindowEnds();
    Click(d, Imprinter::kSet);
    EXPECT_EQ(d.GetText(Imprinter::kLeadingEdit), "1.0");
    Click(d, Imprinter::kClose);
  });
  EXPECT_EQ(prompter.MessageTexts().size(), 1u);
  EXPECT_EQ(calibration::ReadImprinterRegist(Scanner()).leading, before);
}

// ---- registration data ------------------------------------------------------------------------

TEST_F(MaintenanceWindow, RegistrationDataShowsTheSheetPairAsSignedNumbers) {
  // 0xFFF6 read as a signed 16-bit value is -10. This window keeps Set disabled.
  Scanner().SetResistData(vendor::kResistSheet, {0xFFF6, 37});
  CRegistDataDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetText(CRegistDataDlg::kFirstEdit), "-10");
    EXPECT_EQ(d.GetText(CRegistDataDlg::kSecondEdit), "37");
    EXPECT_FALSE(d.IsEnabled(CRegistDataDlg::kSet));
    Click(d, CRegistDataDlg::kClose);
  });
}

// ---- feed sensor ----------------------------------------------------------------------------------

using FeedSensor = CFeedSensorAdjustmentDlg;

// 300 is clamped to 255 and written, and 17 is written as typed. -1 and 1x are refused with one
// Illegal Value message, and the stored 40 stays.
TEST_F(MaintenanceWindow, FeedSensorClampsAbove255AndRefusesWhatIsNoValue) {
  struct Case {
    const char* typed;
    std::uint16_t stored;
    bool refused;
  };
  const Case cases[] = {{"300", 255, false}, {"17", 17, false}, {"-1", 40, true}, {"1x", 40, true}};
  for (const Case& c : cases) {
    calibration::WriteFeedSensor(Scanner(), 40);
    TestPrompter prompter;
    if (c.refused) {
      prompter.ExpectMessage(LocText("Illegal Value"));
    }
    FeedSensor window(Scanner());
    // RunModal returns the window's result, which is expected to be IDOK although the window is
    // left with Close.
    const int result = RunModal(window, [&](kit::Dialog& d) {
      EXPECT_EQ(d.GetText(FeedSensor::kValueEdit), "40");
      TypeText(d, FeedSensor::kValueEdit, c.typed);
      PressKey(d, Qt::Key_Escape);  // Escape is "&Set"
      EXPECT_FALSE(d.IsEnded());
      if (!c.refused) {
        // After a write the edit shows the value read back, so a typed 300 shows as 255.
        EXPECT_EQ(d.GetText(FeedSensor::kValueEdit), std::to_string(c.stored)) << "the value read back";
      }
      Click(d, FeedSensor::kClose);
    });
    EXPECT_EQ(result, kit::IDOK);
    EXPECT_EQ(calibration::ReadFeedSensor(Scanner()), c.stored) << c.typed;
  }
}

// Sub-code 0x4D fails the read at opening. One error message is answered, Set is disabled,
// ChataEdit is hidden and the stored 40 is untouched.
TEST_F(MaintenanceWindow, FeedSensorCannotBeSetAfterAFailedRead) {
  calibration::WriteFeedSensor(Scanner(), 40);
  Fail(maintenancetest::kVendor, 0x4D);
  TestPrompter prompter;
  prompter.Reply(kit::Answer::Ok);
  FeedSensor window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_FALSE(d.IsEnabled(FeedSensor::kSet));
    EXPECT_FALSE(d.IsShown(FeedSensor::kChataEdit));
    Click(d, FeedSensor::kClose);
  });
  EXPECT_EQ(calibration::ReadFeedSensor(Scanner()), 40);
}

}  // namespace
