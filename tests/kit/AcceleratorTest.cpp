/*
 * Checks that kit::Dialog accelerators match keypad keys only, fire before the focused edit sees
 * the key, and stay inactive while another modal dialog is on top. MainWindow binds keypad 1 to
 * kAllAdjustment and Ctrl+keypad 9 to IDCANCEL. Its OnCommand logs every (id, notify) pair before
 * passing it on, and RunModal runs each script while the dialog is modal.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "kit/Dialog.h"
#include "kit/testing/GTestKit.h"

namespace {

constexpr int kAllAdjustment = 1000;
constexpr int kEdit = 1001;

class MainWindow : public kit::Dialog {
 public:
  MainWindow() : Dialog("5270Tool", {200, 100}) {
    AddEdit(kEdit, {7, 7, 100, 12});
    AddButton(kit::IDCANCEL, "&Close", {140, 80, 50, 14});
    // Keypad keys carry Qt::KeypadModifier, which is how keypad 1 is told apart from the digit-row
    // 1 that shares Qt::Key_1.
    AddAccelerator(Qt::KeypadModifier, Qt::Key_1, kAllAdjustment);
    AddAccelerator(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_9, kit::IDCANCEL);
  }
  std::vector<std::pair<int, kit::Notify>> commands;

 protected:
  void OnCommand(int id, kit::Notify code) override {
    commands.emplace_back(id, code);
    // The base handler still runs, so IDCANCEL ends the dialog.
    Dialog::OnCommand(id, code);
  }
};

void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
  // Only a press is sent to the target widget, with no release.
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
}

TEST(Accelerators, KeypadKeysSendTheirCommandsBeforeTheFocusedControlSeesThem) {
  MainWindow window;
  const int result = kit::testing::RunModal(window, [](kit::Dialog& d) {
    auto& main = static_cast<MainWindow&>(d);
    QWidget* edit = d.Control(kEdit);
    // The digit row's 1 is typed into the edit; only the keypad's 1 is the accelerator.
    SendKey(edit, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    EXPECT_EQ(d.GetText(kEdit), "1");
    EXPECT_TRUE(main.commands.size() == 1 && main.commands[0].second == kit::Notify::EditChange);
    SendKey(edit, Qt::Key_1, Qt::KeypadModifier, QStringLiteral("1"));
    // The edit text is still "1" after keypad 1, so the accelerator consumed the key before the
    // edit saw it.
    EXPECT_EQ(d.GetText(kEdit), "1");
    ASSERT_EQ(main.commands.size(), 2u);
    EXPECT_EQ(main.commands[1], std::make_pair(kAllAdjustment, kit::Notify::Accelerator));
    // Keypad 9 without Ctrl is no accelerator; with Ctrl it cancels.
    kit::testing::PressKey(d, Qt::Key_9, Qt::KeypadModifier);
    EXPECT_FALSE(d.IsEnded());
    kit::testing::PressKey(d, Qt::Key_9, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_TRUE(d.IsEnded());
  });
  EXPECT_EQ(result, kit::IDCANCEL);
}

TEST(Accelerators, AreInactiveWhileAnotherModalWindowIsOnTop) {
  MainWindow window;
  kit::Dialog other("Counter", {100, 50});
  other.AddEdit(1, {7, 7, 50, 12});
  kit::testing::RunModal(window, [&](kit::Dialog& d) {
    // ScriptNextModal's script runs inside other.DoModal. There keypad 1 must be typed as text and
    // MainWindow must log no accelerator.
    kit::testing::ScriptNextModal([](kit::Dialog& top) {
      SendKey(top.Control(1), Qt::Key_1, Qt::KeypadModifier, QStringLiteral("1"));
      EXPECT_EQ(top.GetText(1), "1");
      top.EndDialog(1);
    });
    other.DoModal();
    for (const auto& [id, code] : static_cast<MainWindow&>(d).commands) {
      EXPECT_NE(code, kit::Notify::Accelerator) << id;
    }
    d.EndDialog(1);
  });
}

}  // namespace
