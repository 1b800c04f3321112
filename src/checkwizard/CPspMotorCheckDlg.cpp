/*
 * The motor page starts the interactive motor check from a timer after activation. The check runs
 * on the user-interface thread and asks each question in a yes/no message box.
 */
#include "checkwizard/CPspMotorCheckDlg.h"

#include <atomic>
#include <memory>

#include "kit/Prompter.h"

namespace {

// One motor check at a time in the whole program.
std::atomic<bool> motorCheckBusy{false};

}  // namespace

CPspMotorCheckDlg::CPspMotorCheckDlg(CScanner& scanner, CResultSet& results, const check::CheckSettings& settings)
    : CCheckTemplatePropertyPage(check::MotorCheck::kName,
                                 std::make_unique<check::MotorCheck>(scanner, results, settings),
                                 {.retryButton = true}) {}

void CPspMotorCheckDlg::OnSetActive() {
  if (ActivateCheck()) {
    SetTimer(kStartTimer, kStartMs);
  }
}

void CPspMotorCheckDlg::OnTimer(int timerId) {
  // exchange sets the flag and returns its old value. While a motor check runs, any tick returns
  // at once and leaves the timer alive, so it tries again on a later tick.
  if (timerId != kStartTimer || motorCheckBusy.exchange(true)) {
    return;
  }
  // Killed before the check, so the check runs once per activation.
  KillTimer(kStartTimer);
  const bool passed = Motor().RunMotorCheck([this](const std::string& text, const std::string& caption) {
    return kit::MessageBox(text, kit::Buttons::YesNo, kit::Icon::Question, this, caption) == kit::Answer::Yes;
  });
  // Cleared whatever the result; a failed check leaves the wizard on this page.
  motorCheckBusy = false;
  if (passed) {
    GoToNextPage();
  }
}
