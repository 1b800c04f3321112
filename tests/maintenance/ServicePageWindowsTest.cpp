// The serial number, sleep mode, maximum document size and temporary
// descriptor ID windows on the virtual scanner.
#include <string>

#include "kit/testing/GTestKit.h"
#include "maintenance/CSerialNumberDlg.h"
#include "maintenance/CSetMaximumDocumentSizeDlg.h"
#include "maintenance/CSetSleepModeDlg.h"
#include "maintenance/CTempDescriptorIDDlg.h"
#include "maintenance/MaintenanceBench.h"
#include "scanner/MaintenanceValues.h"

namespace {

using kit::testing::Click;
using kit::testing::PressKey;
using kit::testing::RunModal;
using kit::testing::TestPrompter;
using kit::testing::TypeText;
using maintenancetest::MaintenanceWindow;
namespace mv = maintenance;

// An empty subclass, so these tests run under MaintenanceWindow's set-up and tear-down with their
// own suite name.
class ServicePageWindow : public MaintenanceWindow {};

// ---- serial number -------------------------------------------------------------------

TEST_F(ServicePageWindow, SerialNumberIsWrittenAsAtMost15CharactersAndReadBack) {
  // Each case pairs the text typed into the edit with what the scanner should keep: twenty letters
  // are cut to their first fifteen, and an empty entry clears the number.
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {{"DM000001", "DM000001"}, {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"}, {"", ""}};
  for (const Case& c : cases) {
    // The number is reset before every case, so each window opens on the same known text and no
    // case depends on what the previous one stored.
    Scanner().SetSerialNumber("OLD00001");
    CSerialNumberDlg window(Scanner());
    RunModal(window, [&](kit::Dialog& d) {
      // The window shows the scanner's current number as soon as it opens, before anything is
      // typed.
      EXPECT_EQ(d.GetText(CSerialNumberDlg::kSerialEdit), "OLD00001");
      TypeText(d, CSerialNumberDlg::kSerialEdit, c.typed);
      Click(d, CSerialNumberDlg::kSet);
      // After Set the edit shows the value read back from the scanner, so in the twenty-letter
      // case it already shows the fifteen kept letters.
      EXPECT_EQ(d.GetText(CSerialNumberDlg::kSerialEdit), c.stored) << "the window shows the number read back";
      Click(d, CSerialNumberDlg::kClose);
    });
    // The service data page is read again after the window has closed, which checks the scanner
    // itself rather than the window's text.
    const CServiceData page = Scanner().ReadServiceData();
    // The number is checked as 16 bytes starting at 108: the stored characters, then zero bytes.
    // "DM000001" gives eight characters and eight zeros, and the fifteen-letter case leaves a
    // single zero at byte 123.
    for (std::size_t i = 0; i < 16; ++i) {
      // std::string(c.stored).size() stops at the terminating NUL, so the empty case expects all
      // 16 bytes to be zero.
      const std::uint8_t expected = i < std::string(c.stored).size() ? static_cast<std::uint8_t>(c.stored[i]) : 0;
      EXPECT_EQ(page.GetByte(108 + i), expected) << '"' << c.typed << "\" byte " << i;
    }
  }
}

// When the opening read fails, the window shows an empty field and disables Set, so nothing can be
// written over the stored number.
TEST_F(ServicePageWindow, SerialNumberCannotBeSetAfterAFailedRead) {
  Scanner().SetSerialNumber("KEEP0001");
  // The service data READ(10) is made to fail, so the read the window makes on opening fails.
  Fail(maintenancetest::kRead10, maintenancetest::kServiceDataType);
  TestPrompter prompter;
  // One Ok reply is queued, so a message box raised by the failure is answered and does not block
  // the test.
  prompter.Reply(kit::Answer::Ok);
  CSerialNumberDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetText(CSerialNumberDlg::kSerialEdit), "");
    EXPECT_FALSE(d.IsEnabled(CSerialNumberDlg::kSet));
    Click(d, CSerialNumberDlg::kClose);
  });
  // Reading the number straight from the scanner shows the window wrote nothing.
  EXPECT_EQ(Scanner().GetSerialNumber(), "KEEP0001");
}

// ---- sleep mode ---------------------------------------------------------------------

TEST_F(ServicePageWindow, SleepModeShowsAnyNonZeroSettingAsOnAndBothButtonsWrite) {
  // Per case: the stored raw value, the radio expected to be checked, a radio to click first (0
  // for none), whether to leave with Cancel, and the value expected afterwards.
  struct Case {
    std::uint32_t stored;
    int shown;
    int choose;  // 0: keep the choice
    bool cancel;
    std::uint32_t written;
  };
  // On reading, any non-zero value (1 or 10000) checks On. In these cases On writes 10000 and Off
  // writes 0, whichever button closes the window: the third case starts at 10000, picks Off,
  // cancels, and still leaves 0.
  const Case cases[] = {
      {1, CSetSleepModeDlg::kSleepOn, 0, false, 10000},
      {0, CSetSleepModeDlg::kSleepOff, 0, false, 0},
      {10000, CSetSleepModeDlg::kSleepOn, CSetSleepModeDlg::kSleepOff, true, 0},
      {0, CSetSleepModeDlg::kSleepOff, CSetSleepModeDlg::kSleepOn, true, 10000},
  };
  for (const Case& c : cases) {
    SetSetting(mv::kSleepSetting, c.stored);
    CSetSleepModeDlg window(Scanner());
    const int result = RunModal(window, [&](kit::Dialog& d) {
      // GetCheck returns 1 for the checked radio; streaming c.stored names the failing case.
      EXPECT_EQ(d.GetCheck(c.shown), 1) << c.stored;
      if (c.choose != 0) {
        Click(d, c.choose);
      }
      Click(d, c.cancel ? kit::IDCANCEL : kit::IDOK);
    });
    // RunModal returns the id the window ended with, so Cancel must come back as IDCANCEL even
    // though it wrote.
    EXPECT_EQ(result, c.cancel ? kit::IDCANCEL : kit::IDOK);
    EXPECT_EQ(Setting(mv::kSleepSetting), c.written) << c.stored;
    // Written() must match the scanner's setting, so it reports the value actually sent.
    EXPECT_EQ(window.Written(), c.written);
  }
}

// Choosing Off and pressing Escape still writes 0 over the stored 10000.
TEST_F(ServicePageWindow, EscapeInTheSleepModeWindowWritesTheChoiceToo) {
  SetSetting(mv::kSleepSetting, 10000);
  CSetSleepModeDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    Click(d, CSetSleepModeDlg::kSleepOff);
    PressKey(d, Qt::Key_Escape);
  });
  EXPECT_EQ(Setting(mv::kSleepSetting), 0u);
}

// Both windows share one prompter with two Ok replies. The final count of two messages shows each
// window reported its failed opening read once.
TEST_F(ServicePageWindow, SleepModeAndDocumentSizeWriteNothingAfterAFailedRead) {
  SetSetting(mv::kSleepSetting, 10000);
  SetSetting(mv::kMaxDocumentLength, mv::kLongDocument);
  TestPrompter prompter;
  prompter.Reply(kit::Answer::Ok).Reply(kit::Answer::Ok);
  // The fault is armed just before the window is built, so the window's opening read meets it.
  Fail(maintenancetest::kRead10, maintenancetest::kServiceDataType);
  CSetSleepModeDlg sleep(Scanner());
  EXPECT_EQ(RunModal(sleep,
                     [&](kit::Dialog& d) {
                       // With no value read, neither radio is checked.
                       EXPECT_EQ(d.GetCheck(CSetSleepModeDlg::kSleepOn), 0);
                       EXPECT_EQ(d.GetCheck(CSetSleepModeDlg::kSleepOff), 0);
                       Click(d, kit::IDOK);
                     }),
            kit::IDOK);
  // With no value read, OK returns IDOK but sends nothing, so Written() stays empty.
  EXPECT_FALSE(sleep.Written().has_value());

  // The fault is armed again for the second window's own opening read.
  Fail(maintenancetest::kRead10, maintenancetest::kServiceDataType);
  CSetMaximumDocumentSizeDlg size(Scanner());
  RunModal(size, [&](kit::Dialog& d) {
    // Unlike the sleep window, the document size window disables OK, so only Cancel can close it.
    EXPECT_FALSE(d.IsEnabled(kit::IDOK));
    Click(d, kit::IDCANCEL);
  });
  EXPECT_EQ(prompter.MessageTexts().size(), 2u);
  EXPECT_EQ(Setting(mv::kSleepSetting), 10000u);
  EXPECT_EQ(Setting(mv::kMaxDocumentLength), mv::kLongDocument);
}

// The opening reads succeed here. Each fault is armed inside the script, after a new choice was
// clicked, so only the write made on OK fails. Each window still ends with IDOK and shows one
// message.
TEST_F(ServicePageWindow, AFailedWriteIsReportedAndTheWindowStillCloses) {
  SetSetting(mv::kSleepSetting, 10000);
  SetSetting(mv::kMaxDocumentLength, mv::kLongDocument);
  TestPrompter prompter;
  prompter.Reply(kit::Answer::Ok).Reply(kit::Answer::Ok);
  CSetSleepModeDlg sleep(Scanner());
  EXPECT_EQ(RunModal(sleep,
                     [&](kit::Dialog& d) {
                       Click(d, CSetSleepModeDlg::kSleepOff);
                       Fail(maintenancetest::kWrite10, maintenancetest::kServiceDataType);
                       Click(d, kit::IDOK);
                     }),
            kit::IDOK);
  // A failed write leaves Written() empty, just as a failed read does.
  EXPECT_FALSE(sleep.Written().has_value());

  CSetMaximumDocumentSizeDlg size(Scanner());
  EXPECT_EQ(RunModal(size,
                     [&](kit::Dialog& d) {
                       Click(d, CSetMaximumDocumentSizeDlg::kShortChoice);
                       Fail(maintenancetest::kWrite10, maintenancetest::kServiceDataType);
                       Click(d, kit::IDOK);
                     }),
            kit::IDOK);
  EXPECT_EQ(prompter.MessageTexts().size(), 2u);
  // Both settings keep the values stored before the windows opened.
  EXPECT_EQ(Setting(mv::kSleepSetting), 10000u);
  EXPECT_EQ(Setting(mv::kMaxDocumentLength), mv::kLongDocument);
}

// ---- maximum document size ------------------------------------------------------------

TEST_F(ServicePageWindow, DocumentSizeSelectsTheLongChoiceOnlyForExactly1000mm) {
  // Per case: the stored length, the radio expected to be checked on opening, a radio to click (0
  // for none), the button that closes, and the length expected afterwards.
  struct Case {
    std::uint32_t stored;
    int selected;
    int choose;
    int button;
    std::uint32_t after;
  };
  using Dlg = CSetMaximumDocumentSizeDlg;
  // A stored 500000 opens with the short choice, and OK then writes kShortDocument. Only
  // kLongDocument opens with the long choice. Cancel after clicking the long choice keeps 500000
  // as it was.
  const Case cases[] = {
      {500000, Dlg::kShortChoice, 0, kit::IDOK, mv::kShortDocument},
      {mv::kLongDocument, Dlg::kLongChoice, 0, kit::IDOK, mv::kLongDocument},
      {mv::kShortDocument, Dlg::kShortChoice, Dlg::kLongChoice, kit::IDOK, mv::kLongDocument},
      {500000, Dlg::kShortChoice, Dlg::kLongChoice, kit::IDCANCEL, 500000},
  };
  for (const Case& c : cases) {
    SetSetting(mv::kMaxDocumentLength, c.stored);
    Dlg window(Scanner());
    RunModal(window, [&](kit::Dialog& d) {
      // The two labels are fixed texts and do not depend on the stored length.
      EXPECT_EQ(d.GetText(Dlg::kLongText), "1000.0(mm)");
      EXPECT_EQ(d.GetText(Dlg::kShortText), "355.6(mm)");
      EXPECT_EQ(d.GetCheck(c.selected), 1) << c.stored;
      if (c.choose != 0) {
        Click(d, c.choose);
      }
      Click(d, c.button);
    });
    EXPECT_EQ(Setting(mv::kMaxDocumentLength), c.after) << c.stored;
  }
}

// ---- temporary descriptor ID --------------------------------------------------------------

TEST(TempDescriptorIdWindow, KeepsAtMostEightCharactersAndOnlyOnOk) {
  // This window is given the current ID as text, uses no scanner, and reports its result through
  // DescriptorId() after closing.
  CTempDescriptorIDDlg window("OLD");
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetText(CTempDescriptorIDDlg::kIdEdit), "OLD");
    // Ten letters are typed and only the first eight, "ABCDEFGH", are kept on OK.
    TypeText(d, CTempDescriptorIDDlg::kIdEdit, "ABCDEFGHIJ");
    Click(d, kit::IDOK);
  });
  EXPECT_EQ(window.DescriptorId(), "ABCDEFGH");

  // A second window checks that Cancel discards the typed "NEW", so DescriptorId() still returns
  // the text it was built with.
  CTempDescriptorIDDlg cancelled("OLD");
  RunModal(cancelled, [&](kit::Dialog& d) {
    TypeText(d, CTempDescriptorIDDlg::kIdEdit, "NEW");
    Click(d, kit::IDCANCEL);
  });
  EXPECT_EQ(cancelled.DescriptorId(), "OLD");
}

}  // namespace
