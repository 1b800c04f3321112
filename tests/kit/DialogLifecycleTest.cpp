/*
 * Tests the modal life of kit::Dialog with Recorder, a window that logs init, destroy, timer
 * ticks, user messages and every command it receives. RunModal runs a dialog with a script
 * executed inside its loop; ScriptNextModal queues a script for the next modal dialog, including
 * one opened from a handler. The cases cover the result of DoModal, which notifications reach
 * OnCommand, failures through exceptions and script errors, timers and their reentrancy, messages
 * posted from other threads, Escape handling and the default scroll bar rules.
 */
#include <QLineEdit>
#include <QScrollBar>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "kit/Dialog.h"
#include "kit/ScrollBar.h"
#include "kit/testing/GTestKit.h"

namespace {

using kit::Notify;
using kit::testing::Click;
using kit::testing::RunModal;

constexpr int kStart = 1001;
constexpr int kCount = 1002;
constexpr int kList = 1003;
constexpr int kBar = 1004;
constexpr int kRefreshTimer = 7;

// A window that records what it was told.
class Recorder : public kit::Dialog {
 public:
  Recorder() : Dialog("Recorder", {200, 120}) {
    AddButton(kStart, "&Start", {7, 7, 50, 14});
    AddEdit(kCount, {7, 25, 50, 12});
    AddComboBox(kList, {7, 45, 60, 60});
    AddScrollBar(kBar, {7, 70, 150, 10});
    AddButton(kit::IDCANCEL, "&Close", {140, 100, 50, 14});
  }

  std::vector<std::pair<int, Notify>> commands;
  std::vector<std::string> events;
  int ticks = 0;
  std::function<void()> onTick;
  std::function<void()> onStart;

 protected:
  // Sets up the state the other tests rely on: a list with two items, the count "5", and the bar
  // at 1950 in 400..2000.
  void OnInitDialog() override {
    events.push_back("init");
    AddString(kList, "Gray");
    AddString(kList, "Color");
    SetCurSel(kList, 0);  // set by the window: no notification
    // Setting the edit's text here produces the one EditChange that the notification test finds at
    // init.
    SetText(kCount, "5");
    SetScrollRange(kBar, 400, 2000);
    SetScrollPos(kBar, 1950);
  }
  // Records every command before the onStart hook and before forwarding to the base.
  void OnCommand(int id, Notify code) override {
    commands.emplace_back(id, code);
    if (id == kStart && code == Notify::Clicked && onStart) {
      onStart();
    }
    Dialog::OnCommand(id, code);
  }
  void OnTimer(int timerId) override {
    ++ticks;
    events.push_back("tick " + std::to_string(timerId));
    if (onTick) {
      onTick();
    }
  }
  void OnUserMessage(int message, std::int64_t wParam, std::int64_t lParam) override {
    events.push_back("message " + std::to_string(message) + " " + std::to_string(wParam) + " " +
                     std::to_string(lParam));
  }
  void OnDestroy() override { events.push_back("destroy"); }
};

TEST(DialogLifecycle, DoModalReturnsTheResultOfEndDialog) {
  Recorder dialog;
  const int result = RunModal(dialog, [](kit::Dialog& d) {
    EXPECT_TRUE(d.isVisible());
    d.EndDialog(2);
  });
  EXPECT_EQ(result, 2);
  // Init and destroy are logged once each, in that order, around the script.
  EXPECT_EQ(dialog.events, (std::vector<std::string>{"init", "destroy"}));
  EXPECT_FALSE(dialog.isVisible());
  // Close button: IDCANCEL through OnCancel.
  Recorder again;
  EXPECT_EQ(RunModal(again, [](kit::Dialog& d) { Click(d, kit::IDCANCEL); }), kit::IDCANCEL);
}

TEST(DialogLifecycle, EndDialogDuringInitialisationSkipsTheLoop) {
  class ClosesAtOnce : public kit::Dialog {
   public:
    ClosesAtOnce() : Dialog("Firm Load", {188, 78}) {}

   protected:
    void OnInitDialog() override { EndDialog(kit::IDOK); }
  };
  ClosesAtOnce dialog;
  bool scriptRan = false;
  // EndDialog inside OnInitDialog returns IDOK without running the script, yet the script is still
  // taken off the queue.
  EXPECT_EQ(RunModal(dialog, [&](kit::Dialog&) { scriptRan = true; }), kit::IDOK);
  EXPECT_FALSE(scriptRan);
  EXPECT_EQ(kit::testing::PendingModalScripts(), 0u);
}

TEST(DialogLifecycle, NotificationsReachOnCommandOnlyForTheOperatorsActions) {
  Recorder dialog;
  RunModal(dialog, [](kit::Dialog& d) {
    auto& recorder = static_cast<Recorder&>(d);
    // Like the old edit control, an edit reports every change of its text,
    // also the window's own; a list reports only the operator's choices.
    const std::vector<std::pair<int, Notify>> atInit = {{kCount, Notify::EditChange}};
    EXPECT_EQ(recorder.commands, atInit);
    recorder.commands.clear();
    Click(d, kStart);
    kit::testing::TypeText(d, kCount, "7");
    // Click, typing and choosing are operator actions and are recorded; the SetCurSel after them
    // is not.
    kit::testing::Choose(d, kList, 1);
    d.SetCurSel(kList, 0);  // the window's own change: no notification
    EXPECT_TRUE(d.GetModify(kCount));
    d.EndDialog(1);
  });
  const std::vector<std::pair<int, Notify>> expected = {
      {kStart, Notify::Clicked}, {kCount, Notify::EditChange}, {kList, Notify::SelChange}};
  EXPECT_EQ(dialog.commands, expected);
}

TEST(DialogLifecycle, OperatorActionsOnDisabledOrHiddenControlsFailTheScript) {
  Recorder dialog;
  // Clicking a disabled control or typing into a hidden one makes RunModal throw ScriptError.
  EXPECT_THROW(RunModal(dialog,
                        [](kit::Dialog& d) {
                          d.Enable(kStart, false);
                          Click(d, kStart);
                        }),
               kit::testing::ScriptError);
  Recorder hidden;
  EXPECT_THROW(RunModal(hidden,
                        [](kit::Dialog& d) {
                          d.Show(kCount, false);
                          kit::testing::TypeText(d, kCount, "1");
                        }),
               kit::testing::ScriptError);
}

TEST(DialogLifecycle, AnExceptionFromAHandlerEndsTheDialogAndLeavesDoModal) {
  Recorder dialog;
  // The handler's exception ends the dialog and is rethrown out of RunModal, leaving Result() at
  // kDialogFailed.
  dialog.onStart = [] { throw std::runtime_error("scanner gone"); };
  try {
    RunModal(dialog, [](kit::Dialog& d) {
      Click(d, kStart);
      EXPECT_TRUE(d.IsEnded());
    });
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "scanner gone");
  }
  EXPECT_EQ(dialog.Result(), kit::kDialogFailed);
}

TEST(DialogLifecycle, TimersCallOnTimerUntilKilledAndStopWhenTheDialogEnds) {
  Recorder dialog;
  RunModal(dialog, [](kit::Dialog& d) {
    auto& recorder = static_cast<Recorder&>(d);
    d.SetTimer(kRefreshTimer, 10);
    EXPECT_TRUE(d.IsTimerActive(kRefreshTimer));
    ASSERT_TRUE(kit::testing::WaitUntil([&] { return recorder.ticks >= 3; }));
    d.KillTimer(kRefreshTimer);
    const int ticks = recorder.ticks;
    // Waits 50 ms to show no tick arrives after KillTimer.
    kit::testing::WaitUntil([] { return false; }, 50);
    EXPECT_EQ(recorder.ticks, ticks);
    // A killed timer can no longer be triggered by id.
    EXPECT_THROW(d.TriggerTimer(kRefreshTimer), kit::ControlError);
    d.SetTimer(kRefreshTimer, 100);
    // FireTimer delivers exactly one tick at once, independent of the 100 ms interval.
    kit::testing::FireTimer(d, kRefreshTimer);
    EXPECT_EQ(recorder.ticks, ticks + 1);
    d.EndDialog(1);
    // Ending the dialog stops its timers.
    EXPECT_FALSE(d.IsTimerActive(kRefreshTimer));
  });
  EXPECT_EQ(dialog.events.back(), "destroy");
}

TEST(DialogLifecycle, ATimerTickIsSkippedWhileItsHandlerStillRuns) {
  Recorder dialog;
  int nested = 0;
  dialog.onTick = [&] {
    // A message box in a timer handler runs a nested event loop; further
    // ticks of the same timer must not re-enter the handler.
    if (dialog.ticks == 1) {
      // With a 10 ms timer, several ticks fall due during this 60 ms wait; nested staying 1 shows
      // none of them re-entered the handler.
      kit::testing::WaitUntil([] { return false; }, 60);
      nested = dialog.ticks;
    }
  };
  RunModal(dialog, [&](kit::Dialog& d) {
    d.SetTimer(kRefreshTimer, 10);
    kit::testing::WaitUntil([&] { return nested != 0; });
    d.EndDialog(1);
  });
  EXPECT_EQ(nested, 1);
}

TEST(DialogLifecycle, WorkersPostMessagesAndTheEndOfTheDialog) {
  Recorder dialog;
  const int result = RunModal(dialog, [](kit::Dialog& d) {
    std::thread worker([&d] {
      // Both posts come from another thread and are handled in order on the dialog's thread, the
      // message before the end.
      d.PostUserMessage(1030, 500, -1);
      d.PostEndDialog(2);
    });
    worker.join();
    EXPECT_TRUE(kit::testing::WaitUntil([&] { return d.IsEnded(); }));
  });
  EXPECT_EQ(result, 2);
  EXPECT_EQ(dialog.events, (std::vector<std::string>{"init", "message 1030 500 -1", "destroy"}));
  // A message to a dialog that isn't running is dropped.
  dialog.PostUserMessage(1031);
  kit::testing::ProcessEvents();
  EXPECT_EQ(dialog.events.size(), 3u);
}

TEST(DialogLifecycle, DoModalUntilClosesWhenTheJobIsDone) {
  std::atomic<bool> done{false};
  std::thread job;
  Recorder waiting;
  // DoModalUntil is called directly, so its script is queued in advance; the dialog must close on
  // its own once done turns true.
  kit::testing::ScriptNextModal([&](kit::Dialog& d) {
    job = std::thread([&] { done = true; });
    EXPECT_TRUE(kit::testing::WaitUntil([&] { return d.IsEnded(); }));
  });
  EXPECT_EQ(waiting.DoModalUntil([&] { return done.load(); }, 10, 0), 0);
  job.join();
}

TEST(DialogLifecycle, EscapeCancelsUnlessTheCancelButtonIsDisabled) {
  Recorder dialog;
  const int result = RunModal(dialog, [](kit::Dialog& d) {
    // Escape is ignored while the cancel button is disabled and cancels once it is enabled again.
    d.Enable(kit::IDCANCEL, false);
    kit::testing::PressKey(d, Qt::Key_Escape);
    EXPECT_FALSE(d.IsEnded());
    d.Enable(kit::IDCANCEL, true);
    kit::testing::PressKey(d, Qt::Key_Escape);
    EXPECT_TRUE(d.IsEnded());
  });
  EXPECT_EQ(result, kit::IDCANCEL);
}

TEST(DialogLifecycle, ScrollBarsReportCodesAndMoveByTheDefaultRules) {
  struct Case {
    kit::ScrollCode code;
    int from, track, expected;
  };
  const Case cases[] = {
      {kit::ScrollCode::PageDown, 1950, 0, 2000},  // a tenth of 400..2000 is 160; clamped
      {kit::ScrollCode::PageUp, 1000, 0, 840},     //
      {kit::ScrollCode::LineDown, 2000, 0, 2000},  //
      {kit::ScrollCode::LineUp, 1000, 0, 999},     //
      {kit::ScrollCode::Top, 1000, 0, 400},        //
      {kit::ScrollCode::Bottom, 1000, 0, 2000},    //
      {kit::ScrollCode::ThumbTrack, 1000, 1234, 1234},
      {kit::ScrollCode::ThumbPosition, 1000, 5000, 2000},
      {kit::ScrollCode::EndScroll, 1000, 0, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kit::DefaultScrollPosition(c.code, c.from, 400, 2000, c.track), c.expected) << c.from;
  }
  EXPECT_EQ(kit::DefaultScrollPosition(kit::ScrollCode::PageDown, 250, 0, 255, 0), 255);
  EXPECT_EQ(kit::DefaultScrollPosition(kit::ScrollCode::PageUp, 3, 0, 255, 0), 0);
  // A tenth of 0..5 rounds to 0, so the step is raised to 1.
  EXPECT_EQ(kit::DefaultScrollPosition(kit::ScrollCode::PageDown, 0, 0, 5, 0), 1);  // at least 1

  // The real bar: a page click is reported, the window moves the bar.
  class Jog : public Recorder {
   public:
    std::vector<std::pair<kit::ScrollCode, int>> seen;

   protected:
    void OnScroll(int id, kit::ScrollCode code, int trackPos) override {
      // Logs the code with the position before the base moves the bar.
      seen.emplace_back(code, GetScrollPos(id));  // the position before the event
      Dialog::OnScroll(id, code, trackPos);
    }
  };
  Jog dialog;
  RunModal(dialog, [](kit::Dialog& d) {
    auto* bar = d.ControlAs<kit::ScrollBar>(kBar);
    // Page down from 1950 is clamped to 2000, line up then gives 1999, and EndScroll leaves it
    // there.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(d.GetScrollPos(kBar), 2000);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(d.GetScrollPos(kBar), 1999);
    kit::testing::Scroll(d, kBar, kit::ScrollCode::EndScroll);
    d.EndDialog(1);
  });
  const std::vector<std::pair<kit::ScrollCode, int>> expected = {
      {kit::ScrollCode::PageDown, 1950}, {kit::ScrollCode::LineUp, 2000}, {kit::ScrollCode::EndScroll, 1999}};
  EXPECT_EQ(dialog.seen, expected);
}

TEST(DialogLifecycle, ScrollBarsThatTheWindowIgnoresStayPut) {
  class Ignores : public Recorder {
   protected:
    // Without the base call the bar is never moved, so it stays at 1950.
    void OnScroll(int, kit::ScrollCode, int) override {}
  };
  Ignores dialog;
  RunModal(dialog, [](kit::Dialog& d) {
    d.ControlAs<kit::ScrollBar>(kBar)->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(d.GetScrollPos(kBar), 1950);
    d.EndDialog(1);
  });
}

TEST(DialogLifecycle, NestedDialogsTakeQueuedScriptsAndUnscriptedOnesFail) {
  Recorder outer;
  Recorder inner;
  // The inner DoModal runs inside the Click and takes the script queued by ScriptNextModal, which
  // ends it with 5.
  outer.onStart = [&] { inner.DoModal(); };
  kit::testing::ScriptNextModal([](kit::Dialog& d) {
    EXPECT_EQ(d.TemplateCaption(), "Recorder");
    d.EndDialog(5);
  });
  RunModal(outer, [](kit::Dialog& d) {
    Click(d, kStart);
    d.EndDialog(1);
  });
  EXPECT_EQ(inner.Result(), 5);

  std::vector<std::string> failures;
  kit::testing::SetFailureReporter([&](const std::string& message) { failures.push_back(message); });
  Recorder unscripted;
  // An unscripted dialog returns kUnscripted and reports one failure through the reporter, which
  // is then restored to ADD_FAILURE before the checks.
  EXPECT_EQ(unscripted.DoModal(), kit::testing::kUnscripted);
  kit::testing::SetFailureReporter([](const std::string& message) { ADD_FAILURE() << message; });
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("without a script"), std::string::npos);
}

}  // namespace
