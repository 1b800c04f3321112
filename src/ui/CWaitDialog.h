#pragma once

#include <functional>
#include <string>

#include "base/WorkerJob.h"
#include "kit/Dialog.h"

// The wait window: runs one job on a worker thread and stays on screen,
// without caption or buttons, showing a text (blinking, if asked) until the
// job ends. A command error of the job is shown in a message box and makes
// the result -1.
class CWaitDialog : public kit::Dialog {
 public:
  static constexpr int kTextId = 1000;
  static constexpr int kPollTimer = 1;   // 100 ms: has the worker ended?
  static constexpr int kBlinkTimer = 2;  // 250 ms: three ticks shown, one blank
  static constexpr int kPollMs = 100;
  static constexpr int kBlinkMs = 250;

  using Job = std::function<int()>;

  explicit CWaitDialog(QWidget* owner = nullptr);
  ~CWaitDialog() override;

  // The text and blink switch for the next RunWithWait.
  void SetWaitText(std::string text, bool blink = false);
  const std::string& WaitText() const { return text_; }
  bool Blinks() const { return blink_; }

  // Starts `job` on a worker thread and shows the window until it ends.
  // Returns the job's result, or -1 after a command error (shown to the
  // operator). Any other exception of the job is rethrown here.
  int RunWithWait(Job job);

 protected:
  void OnInitDialog() override;
  void OnTimer(int timerId) override;
  // The window can't be closed while the job runs.
  void OnCancel() override {}
  void OnOK() override {}

 private:
  void JobEnded();

  std::string text_;
  bool blink_ = false;
  WorkerJob job_;
  int jobResult_ = -1;
};

// SetWaitText and RunWithWait on a new wait window.
int RunWithWait(CWaitDialog::Job job, std::string text, bool blink = false, QWidget* owner = nullptr);
