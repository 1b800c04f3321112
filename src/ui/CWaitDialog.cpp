#include "ui/CWaitDialog.h"

#include <QLabel>

#include "kit/Prompter.h"
#include "link/CCmdError.h"

namespace {

// Shared by every wait window of the process, as the blink phase always was.
std::atomic<unsigned>& BlinkTicks() {
  static std::atomic<unsigned> ticks{0};
  return ticks;
}

}  // namespace

CWaitDialog::CWaitDialog(QWidget* owner) : Dialog("", {173, 83}, owner, kit::kNoCaption) {
  QLabel* label = AddStatic(kTextId, "", {7, 7, 159, 69}, kit::kCenter | kit::kNoPrefix);
  label->setAlignment(Qt::AlignCenter);
}

CWaitDialog::~CWaitDialog() {
  JoinWorker();
}

void CWaitDialog::SetWaitText(std::string text, bool blink) {
  text_ = std::move(text);
  blink_ = blink;
}

int CWaitDialog::RunWithWait(Job job) {
  if (worker_.joinable()) {
    throw kit::ControlError("the wait window runs one job at a time");
  }
  jobResult_ = -1;
  failure_ = nullptr;
  workerDone_ = false;
  worker_ = std::thread([this, job = std::move(job)] { Work(job); });
  try {
    DoModal();
  } catch (...) {
    JoinWorker();
    throw;
  }
  JoinWorker();
  if (failure_) {
    std::rethrow_exception(std::exchange(failure_, nullptr));
  }
  return jobResult_;
}

void CWaitDialog::Work(const Job& job) {
  try {
    jobResult_ = job();
  } catch (const CCmdError& error) {
    kit::MessageBox(error.GetErrorText(), kit::Buttons::Ok, kit::Icon::None, this);
  } catch (...) {
    failure_ = std::current_exception();
  }
  workerDone_.store(true, std::memory_order_release);
}

void CWaitDialog::JoinWorker() {
  if (worker_.joinable()) {
    worker_.join();
  }
}

void CWaitDialog::OnInitDialog() {
  SetTimer(kPollTimer, kPollMs);
  if (blink_) {
    SetTimer(kBlinkTimer, kBlinkMs);
  }
  SetText(kTextId, text_);
}

void CWaitDialog::OnTimer(int timerId) {
  if (timerId == kPollTimer) {
    if (workerDone_.load(std::memory_order_acquire)) {
      JoinWorker();
      EndDialog(0);
    }
    return;
  }
  if (timerId == kBlinkTimer) {
    const unsigned tick = ++BlinkTicks();
    SetText(kTextId, tick % 4 == 0 ? std::string() : text_);
  }
}

int RunWithWait(CWaitDialog::Job job, std::string text, bool blink, QWidget* owner) {
  CWaitDialog wait(owner);
  wait.SetWaitText(std::move(text), blink);
  return wait.RunWithWait(std::move(job));
}
