// The Check Device and Check Imprinter windows offscreen on the virtual scanner.
#include <QKeyEvent>
#include <algorithm>
#include <string>

#include "diagnostics/CCheckDeviceDlg.h"
#include "diagnostics/CCheckImprinterDlg.h"
#include "link/LogCapture.h"
#include "windows/DiagnosticsBench.h"

namespace {

using kit::testing::Click;
using kit::testing::FireTimer;
using kit::testing::RunModal;
using kit::testing::TestPrompter;
using kit::testing::TypeText;

// Inherits the connected bench and the helpers of DiagnosticsWindow, adding nothing.
class CheckDeviceWindow : public diagtest::DiagnosticsWindow {};

// Keeps only the module records, one name and one version per module: six modules give 12 lines,
// three give 6. Records keep their trailing "\n".
std::vector<std::string> ModuleLogLines(const linktest::LogCapture& log) {
  std::vector<std::string> lines;
  for (const std::string& record : log.Records()) {
    if (record.starts_with("DeviceName = ") || record.starts_with("Version = ")) {
      lines.push_back(record);
    }
  }
  return lines;
}

// Six rows: MAIN first, BOOT 1.00 second, PANEL 1.02 fifth, DFD SUB last. The serial number is
// read when the window opens. The three imprinter controls are both hidden and disabled on this
// window.
TEST_F(CheckDeviceWindow, ListsEveryModuleWithItsVersionAndLogsThem) {
  Scanner().SetSerialNumber("A7K40219");
  linktest::LogCapture log;
  TestPrompter prompter;
  CCheckDeviceDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    auto& check = static_cast<CCheckDeviceDlg&>(d);
    ASSERT_EQ(check.ModuleRows(), 6);
    EXPECT_EQ(check.ModuleCell(0, 0), "MAIN");
    EXPECT_EQ(check.ModuleCell(1, 0), "BOOT");
    EXPECT_EQ(check.ModuleCell(1, 1), "1.00");
    EXPECT_EQ(check.ModuleCell(4, 0), "PANEL");
    EXPECT_EQ(check.ModuleCell(4, 1), "1.02");
    EXPECT_EQ(check.ModuleCell(5, 0), "DFD SUB") << "the ultrasonic sensor's module";
    EXPECT_EQ(d.GetText(CCheckDeviceDlg::kSerialNumber), "A7K40219");
    for (const int hidden :
         {CCheckDeviceDlg::kImprinterCheck, CCheckDeviceDlg::kImprinterFlush, CCheckDeviceDlg::kCartridge}) {
      EXPECT_FALSE(d.IsShown(hidden)) << hidden;
      EXPECT_FALSE(d.IsEnabled(hidden)) << hidden;
    }
    Click(d, CCheckDeviceDlg::kClose);
  });
  const auto lines = ModuleLogLines(log);
  // The lines alternate name and version, so lines[3] is the version of the second module, BOOT:
  // "1.00", matching ModuleCell(1, 1).
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "DeviceName = MAIN\n");
  EXPECT_EQ(lines[3], "Version = 1.00\n");
}

// The fourth module read fails, so the list keeps the three rows read before it, with no error row
// and no message. The log holds 3 × 2 = 6 lines.
TEST_F(CheckDeviceWindow, AModuleReadThatFailsEndsTheList) {
  sim::Fault fault;
  fault.match = sim::CommandMatch{0xFF, 0xCF};
  fault.sense = sim::sense::kHardwareError;
  fault.passBefore = 3;  // indices 0..2 answer
  Device().InjectFault(fault);
  linktest::LogCapture log;
  CCheckDeviceDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_EQ(static_cast<CCheckDeviceDlg&>(d).ModuleRows(), 3);
    Click(d, CCheckDeviceDlg::kClose);
  });
  EXPECT_EQ(ModuleLogLines(log).size(), 6u);
}

// Nineteen characters are typed and 15 are written. The field then shows the value read back, and
// both the scanner's getter and the virtual device's stored page agree on it.
TEST_F(CheckDeviceWindow, SetWritesAtMost15CharactersAndReadsThemBack) {
  CCheckDeviceDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    TypeText(d, CCheckDeviceDlg::kSerialNumber, "SN-0123456789ABCDEF");
    Click(d, CCheckDeviceDlg::kSetSerial);
    EXPECT_EQ(d.GetText(CCheckDeviceDlg::kSerialNumber), "SN-0123456789AB");
    Click(d, CCheckDeviceDlg::kClose);
  });
  EXPECT_EQ(Scanner().GetSerialNumber(), "SN-0123456789AB");
  EXPECT_EQ(Device().GetStatus().service.SerialNumber(), "SN-0123456789AB");
}

// Neither Return nor keypad Enter in the field closes the window or writes the serial, so "OLD"
// survives.
TEST_F(CheckDeviceWindow, EnterInTheSerialNumberDoesNothing) {
  Scanner().SetSerialNumber("OLD");
  CCheckDeviceDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    TypeText(d, CCheckDeviceDlg::kSerialNumber, "NEW");
    d.SetFocusTo(CCheckDeviceDlg::kSerialNumber);
    kit::testing::PressKey(d, Qt::Key_Return);
    kit::testing::PressKey(d, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(d.IsEnded());
    Click(d, CCheckDeviceDlg::kClose);
  });
  EXPECT_EQ(Scanner().GetSerialNumber(), "OLD");
}

// The failed write shows exactly one non-empty message, and the window stays open.
TEST_F(CheckDeviceWindow, ASerialNumberErrorIsShown) {
  TestPrompter prompter;
  prompter.Reply(kit::Answer::Ok);
  CCheckDeviceDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    Device().FailNextCommand(sim::sense::kHardwareError);
    Click(d, CCheckDeviceDlg::kSetSerial);
    EXPECT_FALSE(d.IsEnded());
    Click(d, CCheckDeviceDlg::kClose);
  });
  ASSERT_EQ(prompter.MessageTexts().size(), 1u);
  EXPECT_FALSE(prompter.MessageTexts()[0].empty());
}

// Rendered without RunModal, so the window is destroyed by hand afterwards.
TEST_F(CheckDeviceWindow, RendersForTheReadme) {
  CCheckDeviceDlg window(Scanner());
  EXPECT_TRUE(
      kit::RenderToPng(window, (diagtest::ScreenshotFolder() / "check-device-window.png").string(), {.frame = true}));
  window.Destroy();
}

class CheckImprinterWindow : public diagtest::DiagnosticsWindow {};

// Each case sets the device's imprinter state, then fires the refresh timer by hand so the window
// reads it. The first case has supply on but no imprinter, and still shows supply OFF with the off
// bitmap.
TEST_F(CheckImprinterWindow, ShowsHeadAndSupplyFromTheStatusBytes) {
  struct Case {
    bool installed;
    bool supplyOn;
    const char* head;
    const char* supply;
    int headBitmap;
    int supplyBitmap;
  };
  const Case cases[] = {
      // byte 3 = 20h: no head (and no supply without the imprinter)
      {false, true, "Not Detected", "OFF", CCheckImprinterDlg::kBitmapOff, CCheckImprinterDlg::kBitmapOff},
      // byte 2 = 80h, byte 3 = 00h
      {true, false, "Detected", "OFF", CCheckImprinterDlg::kBitmapOn, CCheckImprinterDlg::kBitmapOff},
      {true, true, "Detected", "ON", CCheckImprinterDlg::kBitmapOn, CCheckImprinterDlg::kBitmapOn},
  };
  CCheckImprinterDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    auto& imprinter = static_cast<CCheckImprinterDlg&>(d);
    // The refresh timer runs from the start; the test fires it directly instead of waiting for it.
    EXPECT_TRUE(d.IsTimerActive(CCheckImprinterDlg::kRefreshTimer));
    for (const Case& c : cases) {
      Device().SetImprinterInstalled(c.installed);
      Device().SetImprinterSupplyOn(c.supplyOn);
      FireTimer(d, CCheckImprinterDlg::kRefreshTimer);
      EXPECT_EQ(d.GetText(CCheckImprinterDlg::kHeadText), c.head);
      EXPECT_EQ(d.GetText(CCheckImprinterDlg::kSupplyText), c.supply);
      EXPECT_EQ(imprinter.HeadBitmap(), c.headBitmap);
      EXPECT_EQ(imprinter.SupplyBitmap(), c.supplyBitmap);
    }
    Click(d, CCheckImprinterDlg::kClose);
  });
}

// TextUpdates counts rewrites of the status texts: 1 after the opening read. Two refreshes with
// the same status leave both the count and the hand-set "untouched" text alone. A changed status
// makes it 2 and rewrites the text.
TEST_F(CheckImprinterWindow, TheSameStatusTwiceRewritesNoText) {
  CCheckImprinterDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    auto& imprinter = static_cast<CCheckImprinterDlg&>(d);
    EXPECT_EQ(imprinter.TextUpdates(), 1) << "the opening read";
    d.SetText(CCheckImprinterDlg::kHeadText, "untouched");
    FireTimer(d, CCheckImprinterDlg::kRefreshTimer);
    FireTimer(d, CCheckImprinterDlg::kRefreshTimer);
    EXPECT_EQ(imprinter.TextUpdates(), 1);
    EXPECT_EQ(d.GetText(CCheckImprinterDlg::kHeadText), "untouched");
    Device().SetImprinterInstalled(true);
    FireTimer(d, CCheckImprinterDlg::kRefreshTimer);
    EXPECT_EQ(imprinter.TextUpdates(), 2);
    EXPECT_EQ(d.GetText(CCheckImprinterDlg::kHeadText), "Detected");
    Click(d, CCheckImprinterDlg::kClose);
  });
}

// Discharge sends imprinter command 15 once. When the second send fails, no message box appears
// and the window stays open.
TEST_F(CheckImprinterWindow, DischargeSendsCommand15AndSwallowsItsError) {
  TestPrompter prompter;  // no message box
  CCheckImprinterDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    Click(d, CCheckImprinterDlg::kDischarge);
    EXPECT_EQ(Device().GetStatus().mechanics.lastImprinterCommand, 15);
    EXPECT_EQ(Device().GetStatus().mechanics.imprinterCommands, 1u);
    Device().FailNextCommand(sim::sense::kHardwareError, sim::CommandMatch{0xFF, 0xCC});
    Click(d, CCheckImprinterDlg::kDischarge);
    EXPECT_FALSE(d.IsEnded());
    Click(d, CCheckImprinterDlg::kClose);
  });
}

// A failed status read empties the head text and turns the bitmap off, with no message box. The
// next successful read shows "Detected" again.
TEST_F(CheckImprinterWindow, ALostScannerShowsNoStaleStatus) {
  Device().SetImprinterInstalled(true);
  TestPrompter prompter;  // the timer never asks
  CCheckImprinterDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    auto& imprinter = static_cast<CCheckImprinterDlg&>(d);
    EXPECT_EQ(d.GetText(CCheckImprinterDlg::kHeadText), "Detected");
    Device().FailNextCommand(sim::sense::kHardwareError, sim::CommandMatch{0xFF, 0xD6});
    FireTimer(d, CCheckImprinterDlg::kRefreshTimer);
    EXPECT_EQ(d.GetText(CCheckImprinterDlg::kHeadText), "");
    EXPECT_EQ(imprinter.HeadBitmap(), CCheckImprinterDlg::kBitmapOff);
    FireTimer(d, CCheckImprinterDlg::kRefreshTimer);
    EXPECT_EQ(d.GetText(CCheckImprinterDlg::kHeadText), "Detected") << "back with the next answer";
    Click(d, CCheckImprinterDlg::kClose);
  });
}

}  // namespace
