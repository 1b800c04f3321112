/*
 * Tests the table-driven declaration and the setting bindings of kit::Dialog with one window,
 * TableWindow, built from the kControls table. The window adds a click handler for kRun, binds the
 * kKeep check box and a string to settings kept under its caption, and records what it sees at
 * init and which commands reach OnCommand. Tests run it modally through RunModal with scripted
 * clicks and key presses, then check the settings store, the recorded values and the button
 * states. The settings test reads back through a second window what the first one saved.
 */
#include <QPushButton>
#include <algorithm>
#include <string>
#include <vector>

#include "kit/Dialog.h"
#include "kit/testing/GTestKit.h"
#include "platform/SettingsStore.h"

namespace {

using kit::Kind;
using kit::testing::Click;
using kit::testing::PressKey;
using kit::testing::RunModal;

constexpr int kRun = 1001;
constexpr int kKeep = 1002;
constexpr int kCount = 1003;
constexpr int kArrows = 1004;
constexpr int kStatus = 1005;
constexpr int kHelp = 1006;

// Each row holds id, kind, text, rectangle in dialog units and style; the up-down row has an empty
// rectangle and names kCount as its buddy.
constexpr kit::ControlSpec kControls[] = {
    {kStatus, Kind::Static, "Status", {7, 7, 100, 8}, kit::kRight},
    {kCount, Kind::Edit, "", {7, 20, 40, 12}, kit::kNumber},
    {kArrows, Kind::UpDown, "", {}, kit::kNone, kCount},
    {kKeep, Kind::CheckBox, "&Keep", {7, 36, 60, 10}},
    {kRun, Kind::Button, "&Run", {7, 50, 50, 14}, kit::kDefault},
    {kHelp, Kind::Button, "&Help", {60, 50, 50, 14}, kit::kDisabled},
    {kit::IDCANCEL, Kind::Button, "Close", {120, 50, 50, 14}},
};

// A window declared from a table, with a click handler, a bound check box
// and a bound value.
class TableWindow : public kit::Dialog {
 public:
  TableWindow() : Dialog("Table Window", {180, 70}) {
    AddControls(kControls);
    OnClicked(kRun, [this] { runs.push_back(GetCheck(kKeep)); });
    // Default 1 under key "Keep"; the settings test writes 0 first, so init sees 0 and not the
    // default.
    BindCheck(kKeep, keep, "Keep", 1);
    BindSetting(lastRun, "LastRun", "never");
  }

  std::vector<int> runs;
  std::vector<int> commands;
  std::vector<std::string> seenAtInit;
  CVxeArchiveLong keep;
  CVxeArchiveString lastRun;

 protected:
  void OnInitDialog() override {
    // Snapshot taken at init: it shows the bound values are already loaded and the check box
    // already reflects keep.
    seenAtInit = {std::to_string(keep.Get()), lastRun.Get(), std::to_string(GetCheck(kKeep))};
  }
  void OnCommand(int id, kit::Notify code) override {
    commands.push_back(id);
    // Forwards to the base so its own handling of the command still runs after recording.
    Dialog::OnCommand(id, code);
  }
  void OnDestroy() override { lastRun.Set("today"); }
};

TEST(DialogBindings, TheTableDeclaresEveryControlWithItsKindTextAndStyle) {
  TableWindow window;
  for (const kit::ControlSpec& control : kControls) {
    SCOPED_TRACE(control.id);
    ASSERT_TRUE(window.HasControl(control.id));
    EXPECT_EQ(window.KindOf(control.id), control.kind);
    if (control.kind == Kind::Static || control.kind == Kind::Button || control.kind == Kind::CheckBox) {
      EXPECT_EQ(window.GetText(control.id), control.text);
    }
    // Only kHelp carries kDisabled, so it alone starts disabled.
    EXPECT_EQ(window.IsEnabled(control.id), (control.style & kit::kDisabled) == 0);
  }
}

TEST(DialogBindings, ACustomControlInATableIsAProgrammingError) {
  constexpr kit::ControlSpec custom[] = {{1, Kind::Custom, "", {0, 0, 10, 10}}};
  kit::Dialog window("Custom", {50, 50});
  EXPECT_THROW(window.AddControls(custom), kit::ControlError);
}

TEST(DialogBindings, SettingsAreReadBeforeInitAndWrittenAfterDestroyInTheCaptionsSection) {
  auto& store = platform::SettingsStore::Instance();
  store.WriteInt("Table Window", "Keep", 0);
  TableWindow window;
  RunModal(window, [](kit::Dialog& d) {
    Click(d, kKeep);  // on again
    Click(d, kRun);
    Click(d, kKeep);  // off
    Click(d, kRun);
    d.EndDialog(kit::IDOK);
  });
  EXPECT_EQ(window.seenAtInit, (std::vector<std::string>{"0", "never", "0"}));
  // Each run records the check state at click time: on after the first kKeep click, off after the
  // second.
  EXPECT_EQ(window.runs, (std::vector<int>{1, 0}));
  EXPECT_TRUE(std::find(window.commands.begin(), window.commands.end(), kRun) == window.commands.end())
      << "a click with a handler does not reach OnCommand";
  // The check box's final state, off, is what is written back under "Keep".
  EXPECT_EQ(store.GetInt("Table Window", "Keep", -1), 0);
  EXPECT_EQ(store.GetString("Table Window", "LastRun", "<none>"), "today") << "saved after OnDestroy";

  TableWindow again;
  RunModal(again, [](kit::Dialog& d) { d.EndDialog(kit::IDOK); });
  EXPECT_EQ(again.seenAtInit, (std::vector<std::string>{"0", "today", "0"}));
}

TEST(DialogBindings, BusyIgnoresEnterAndEscapeAndGivesTheButtonsBackTheirState) {
  TableWindow window;
  const int result = RunModal(window, [](kit::Dialog& d) {
    // While busy, every push button is disabled and Escape, Return and an explicit IDCANCEL
    // command are all ignored.
    d.SetBusy(true);
    for (int id : {kRun, kHelp, kit::IDCANCEL}) {
      EXPECT_FALSE(d.IsEnabled(id)) << id;
    }
    EXPECT_TRUE(d.IsEnabled(kKeep)) << "only push buttons are switched off";
    PressKey(d, Qt::Key_Escape);
    PressKey(d, Qt::Key_Return);
    d.SendCommand(kit::IDCANCEL);
    EXPECT_FALSE(d.IsEnded());
    // Leaving busy restores each button's earlier state instead of enabling all of them.
    d.SetBusy(false);
    EXPECT_TRUE(d.IsEnabled(kRun));
    EXPECT_FALSE(d.IsEnabled(kHelp)) << "disabled before, disabled after";
    PressKey(d, Qt::Key_Escape);
    EXPECT_TRUE(d.IsEnded());
  });
  EXPECT_EQ(result, kit::IDCANCEL);
}

}  // namespace
