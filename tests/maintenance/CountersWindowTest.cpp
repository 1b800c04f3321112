// The "Counter" window on the virtual scanner: showing, setting and
// resetting the usage counters, and refusing to write after a failed read.
#include <string>

#include "kit/testing/GTestKit.h"
#include "maintenance/CCountersDlg.h"
#include "maintenance/MaintenanceBench.h"
#include "scanner/MaintenanceValues.h"

namespace {

using Dlg = CCountersDlg;
using kit::testing::Click;
using kit::testing::RunModal;
using kit::testing::TestPrompter;
using kit::testing::TypeText;
using maintenancetest::MaintenanceWindow;
namespace mv = maintenance;

// Fixture with no members of its own. SetCounters and Counter come from MaintenanceWindow and go
// through the service data page.
class CounterWindow : public MaintenanceWindow {};

// The roller count is feed minus replacement 1 as an unsigned 32-bit value: 5000 - 1200 = 3800,
// and 1200 - 5000 wraps to 4294967296 - 3800 = 4294963496. The replacement 1 edit and the
// replacement Set buttons are hidden, yet the edit still holds its value.
TEST_F(CounterWindow, OpensWithTheStoredCountersAndTheRollerCount) {
  struct Case {
    std::uint32_t feed;
    std::uint32_t replacement1;
    const char* roller;
  };
  const Case cases[] = {{5000, 1200, "3800"}, {1200, 5000, "4294963496"}};
  for (const Case& c : cases) {
    SetCounters({{mv::kTotalCount, 123456},
                 {mv::kJamP01, 3},
                 {mv::kJamP02, 4},
                 {mv::kJamP03, 5},
                 {mv::kFeedCount, c.feed},
                 {mv::kReplacement1, c.replacement1}});
    Dlg window(Scanner());
    RunModal(window, [&](kit::Dialog& d) {
      EXPECT_EQ(d.GetText(Dlg::kTotalEdit), "123456");
      EXPECT_EQ(d.GetText(Dlg::kJam1Edit), "3");
      EXPECT_EQ(d.GetText(Dlg::kJam2Edit), "4");
      EXPECT_EQ(d.GetText(Dlg::kJam3Edit), "5");
      EXPECT_EQ(d.GetText(Dlg::kReplacement1Edit), std::to_string(c.replacement1));
      EXPECT_EQ(d.GetText(Dlg::kRollerCount), c.roller);
      EXPECT_FALSE(d.GetModify(Dlg::kTotalEdit));
      for (const int id : {Dlg::kReplacement1Edit, Dlg::kReplacement1Set, Dlg::kReplacement3Set}) {
        EXPECT_FALSE(d.IsShown(id)) << id;
      }
      EXPECT_TRUE(d.IsEnabled(Dlg::kSetAll));
      Click(d, Dlg::kClose);
    });
  }
}

// Set All writes each field that parses. 4294967295 is the largest 32-bit count and is written.
// 12ab has letters and is skipped, and its edit is refilled from the scanner with 1. Jam 3 was not
// typed and stays 3.
TEST_F(CounterWindow, SetAllSkipsAFieldWithLettersAndWritesTheOthers) {
  SetCounters({{mv::kTotalCount, 10}, {mv::kJamP01, 1}, {mv::kJamP02, 2}, {mv::kJamP03, 3}});
  Dlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    TypeText(d, Dlg::kTotalEdit, "4294967295");
    TypeText(d, Dlg::kJam1Edit, "12ab");
    TypeText(d, Dlg::kJam2Edit, "20");
    Click(d, Dlg::kSetAll);
    EXPECT_EQ(d.GetText(Dlg::kJam1Edit), "1") << "the field shows what the scanner holds";
    EXPECT_EQ(d.GetText(Dlg::kTotalEdit), "4294967295");
    Click(d, Dlg::kClose);
  });
  EXPECT_EQ(Counter(mv::kTotalCount), 0xFFFFFFFFu);
  EXPECT_EQ(Counter(mv::kJamP01), 1u);
  EXPECT_EQ(Counter(mv::kJamP02), 20u);
  EXPECT_EQ(Counter(mv::kJamP03), 3u);
}

// A row's Set writes only that row and clears its modified flag. Jam 3's typed 8 stays in its edit
// but never reaches the scanner.
TEST_F(CounterWindow, ARowButtonWritesOnlyItsRow) {
  SetCounters({{mv::kJamP02, 2}, {mv::kJamP03, 3}});
  Dlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    TypeText(d, Dlg::kJam2Edit, "7");
    TypeText(d, Dlg::kJam3Edit, "8");
    Click(d, Dlg::kJam2Set);
    EXPECT_FALSE(d.GetModify(Dlg::kJam2Edit));
    EXPECT_EQ(d.GetText(Dlg::kJam3Edit), "8") << "an unwritten row keeps what was typed";
    Click(d, Dlg::kClose);
  });
  EXPECT_EQ(Counter(mv::kJamP02), 7u);
  EXPECT_EQ(Counter(mv::kJamP03), 3u);
}

// Feed 9000 minus replacement 9000 gives 0, shown at once and again in a new window. Before the
// reset it is 9000 - 1000 = 8000. Reset copies the feed count into all three replacement counters.
TEST_F(CounterWindow, ResetStartsTheRollerCountAgain) {
  SetCounters({{mv::kFeedCount, 9000}, {mv::kReplacement1, 1000}, {mv::kReplacement2, 500}});
  {
    Dlg window(Scanner());
    RunModal(window, [&](kit::Dialog& d) {
      EXPECT_EQ(d.GetText(Dlg::kRollerCount), "8000");
      Click(d, Dlg::kResetRoller);
      EXPECT_EQ(d.GetText(Dlg::kRollerCount), "0");
      Click(d, Dlg::kClose);
    });
  }
  EXPECT_EQ(Counter(mv::kReplacement1), 9000u);
  EXPECT_EQ(Counter(mv::kReplacement2), 9000u);
  EXPECT_EQ(Counter(mv::kReplacement3), 9000u);
  Dlg again(Scanner());
  RunModal(again, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetText(Dlg::kRollerCount), "0");
    Click(d, Dlg::kClose);
  });
}

// A READ(10) fault on the service data type fails the read at opening. The result is one non-empty
// error message, HasCounters false and every write button disabled.
TEST_F(CounterWindow, AFailedReadShowsTheErrorAndNothingCanBeWritten) {
  SetCounters({{mv::kTotalCount, 77}, {mv::kJamP01, 5}});
  Fail(maintenancetest::kRead10, maintenancetest::kServiceDataType);
  TestPrompter prompter;
  prompter.Reply(kit::Answer::Ok);
  Dlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_FALSE(window.HasCounters());
    for (const int id : {Dlg::kSetAll, Dlg::kResetRoller, Dlg::kTotalSet, Dlg::kJam1Set, Dlg::kJam2Set}) {
      EXPECT_FALSE(d.IsEnabled(id)) << id;
    }
    // The command arrives all the same (a keyboard shortcut, say): nothing is written.
    d.SendCommand(Dlg::kSetAll);
    // Reset sent directly must likewise write nothing.
    d.SendCommand(Dlg::kResetRoller);
    Click(d, Dlg::kClose);
  });
  ASSERT_EQ(prompter.MessageTexts().size(), 1u);
  EXPECT_FALSE(prompter.MessageTexts()[0].empty());
  EXPECT_EQ(Counter(mv::kTotalCount), 77u);
  EXPECT_EQ(Counter(mv::kJamP01), 5u);
}

// A WRITE(10) fault makes the row write fail. One message is shown, the typed 9 stays in the edit
// and the scanner keeps 5.
TEST_F(CounterWindow, AFailedWriteIsReportedAndTheTypedValueStays) {
  SetCounters({{mv::kJamP01, 5}});
  TestPrompter prompter;
  prompter.Reply(kit::Answer::Ok);
  Dlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    TypeText(d, Dlg::kJam1Edit, "9");
    Fail(maintenancetest::kWrite10, maintenancetest::kServiceDataType);
    Click(d, Dlg::kJam1Set);
    EXPECT_EQ(d.GetText(Dlg::kJam1Edit), "9");
    Click(d, Dlg::kClose);
  });
  EXPECT_EQ(prompter.MessageTexts().size(), 1u);
  EXPECT_EQ(Counter(mv::kJamP01), 5u);
}

}  // namespace
