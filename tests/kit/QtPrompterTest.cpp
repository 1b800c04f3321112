/*
 * Runs the desktop QtPrompter against real Qt dialogs, with WhenShown acting as the operator. Its
 * timer fires inside the dialog's own modal loop, finds the dialog, checks how it was set up and
 * then answers it. One test asks from a worker thread to show that the box is still created on the
 * user-interface thread.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "kit/FileFilter.h"
#include "kit/QtPrompter.h"
#include "kit/testing/GTestKit.h"
#include "support/TempDir.h"

// The desktop prompter with real Qt dialogs, answered by a timer on the
// user-interface thread as an operator would.
namespace {

// Acts once on the first modal widget of type T; the dialog runs its own
// nested loop, so the operator is a timer.
template <class T>
class WhenShown {
 public:
  // Polls every 10 ms until a widget of type T is the active modal one. The timer is stopped
  // before the action runs, so the action happens once even if it opens another modal widget.
  explicit WhenShown(std::function<void(T&)> action) : action_(std::move(action)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* shown = qobject_cast<T*>(QApplication::activeModalWidget())) {
        timer_.stop();
        acted_ = true;
        action_(*shown);
      }
    });
    timer_.start(10);
  }
  bool Acted() const { return acted_; }

 private:
  std::function<void(T&)> action_;
  QTimer timer_;
  bool acted_ = false;
};

TEST(QtPrompter, AWorkersQuestionIsShownOnTheUserInterfaceThread) {
  kit::QtPrompter prompter;
  std::atomic<bool> done{false};
  kit::Answer answer = kit::Answer::Ok;
  WhenShown<QMessageBox> operatorAnswers([](QMessageBox& box) {
    EXPECT_EQ(box.thread(), QApplication::instance()->thread());
    EXPECT_EQ(box.windowTitle(), QStringLiteral("5270CTool"));
    EXPECT_EQ(box.text(), QStringLiteral("<Attention>\nWrite to flash?"));
    // Plain text keeps the message's angle brackets from being read as markup.
    EXPECT_EQ(box.textFormat(), Qt::PlainText);
    EXPECT_EQ(box.icon(), QMessageBox::Warning);
    box.button(QMessageBox::Cancel)->click();
  });
  // answer is written only by the worker and read only after join, which orders the two accesses.
  std::thread worker([&] {
    answer = prompter.Message({"<Attention>\nWrite to flash?", "5270CTool", kit::Buttons::OkCancel, kit::Icon::Warning},
                              nullptr);
    done = true;
  });
  // The box is opened on this thread, so WaitUntil has to keep this thread's events running while
  // it waits.
  EXPECT_TRUE(kit::testing::WaitUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_TRUE(operatorAnswers.Acted());
  EXPECT_EQ(answer, kit::Answer::Cancel);
}

TEST(QtPrompter, FileDialogUsesTheConvertedFilterAndDefaultExtension) {
  testsupport::TempDir folder;
  // Puts a real file in the folder to select. The dialog opens in this folder because initialPath
  // points into it.
  std::ofstream(folder / "FIRM.MOT") << "S0\n";
  kit::QtPrompter prompter;
  WhenShown<QFileDialog> operatorChooses([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.nameFilters(), kit::ConvertFileFilter("MOT File(*.MOT)|*.mot|All Files(*.*)|*.*||"));
    EXPECT_EQ(dialog.defaultSuffix(), QStringLiteral("MOT"));
    EXPECT_EQ(dialog.directory().absolutePath(), QString::fromStdString(folder.Path().string()));
    dialog.selectFile(QStringLiteral("FIRM.MOT"));
    static_cast<QDialog&>(dialog).accept();  // QFileDialog hides accept()
  });
  kit::FileRequest request;
  request.filter = "MOT File(*.MOT)|*.mot|All Files(*.*)|*.*||";
  request.defaultExtension = "MOT";
  request.initialPath = (folder / "last.mot").string();
  const auto chosen = prompter.File(request, nullptr);
  EXPECT_TRUE(operatorChooses.Acted());
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(std::filesystem::path(*chosen).filename(), "FIRM.MOT");
}

}  // namespace
