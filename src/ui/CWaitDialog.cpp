/*
 * Runs a job on a worker thread behind a modal wait window. OnInitDialog starts PumpJob on a 100
 * ms poll, and when the job ends JobEnded shows any command error and closes the window.
 * RunWithWait then joins the worker and turns the outcome into a result.
 */
#include "ui/CWaitDialog.h"

#include <QLabel>
#include <atomic>

#include "link/CCmdError.h"
#include "ui/ShowError.h"

namespace {

// Shared by every wait window of the process, as the blink phase always was.
std::atomic<unsigned>& BlinkTicks() {
  // The counter lives for the whole process, so a new wait window continues the blink phase where
  // the last one stopped.
  static std::atomic<unsigned> ticks{0};
  return ticks;
}

}  // namespace

CWaitDialog::CWaitDialog(QWidget* owner) : Dialog("", {173, 83}, owner, kit::kNoCaption) {
  QLabel* label = AddStatic(kTextId, "", {7, 7, 159, 69}, kit::kCenter | kit::kNoPrefix);
  label->setAlignment(Qt::AlignCenter);
}

CWaitDialog::~CWaitDialog() = default;

void CWaitDialog::SetWaitText(std::string text, bool blink) {
  text_ = std::move(text);
  blink_ = blink;
}

int CWaitDialog::RunWithWait(Job job) {
  // The one WorkerJob member can hold only one job, so a second call during a run is refused.
  if (job_.IsRunning()) {
    throw kit::ControlError("the wait window runs one job at a time");
  }
  // A job that throws never writes jobResult_, so it is reset to -1 before each run.
  jobResult_ = -1;
  job_.Start([this, job = std::move(job)] { jobResult_ = job(); });
  try {
    DoModal();
  } catch (...) {
    // The worker writes jobResult_ through this, so it must finish before the exception leaves.
    job_.Join();
    throw;
  }
  job_.Join();
  // JobEnded has already shown a command error, so here it only becomes -1.
  if (job_.FailureAs<CCmdError>()) {
    return -1;
  }
  job_.RethrowFailure();
  return jobResult_;
}

void CWaitDialog::JobEnded() {
  if (const auto error = job_.FailureAs<CCmdError>()) {
    ShowError(*error, this);
  }
  EndDialog(0);
}

void CWaitDialog::OnInitDialog() {
  PumpJob(
      kPollTimer, job_, {}, [this] { JobEnded(); }, kPollMs);
  if (blink_) {
    SetTimer(kBlinkTimer, kBlinkMs);
  }
  SetText(kTextId, text_);
}

void CWaitDialog::OnTimer(int timerId) {
  if (timerId == kBlinkTimer) {
    const unsigned tick = ++BlinkTicks();
    // Ticks 1, 2 and 3 show the text and tick 4 blanks it, so the text is hidden a quarter of the
    // time.
    SetText(kTextId, tick % 4 == 0 ? std::string() : text_);
  }
}

int RunWithWait(CWaitDialog::Job job, std::string text, bool blink, QWidget* owner) {
  CWaitDialog wait(owner);
  wait.SetWaitText(std::move(text), blink);
  return wait.RunWithWait(std::move(job));
}
