#pragma once

#include "check/MotorCheck.h"
#include "checkwizard/CCheckTemplatePropertyPage.h"

// The motor check page: about a second after it becomes active it runs the
// feed and the separation motor in turn and asks whether each moves. "OK"
// moves the wizard on; "NG" stays, and "Retry" asks again.
class CPspMotorCheckDlg : public CCheckTemplatePropertyPage {
 public:
  static constexpr int kStartTimer = 100;
  static constexpr int kStartMs = 1000;

  CPspMotorCheckDlg(CScanner& scanner, CResultSet& results, const check::CheckSettings& settings);

  check::MotorCheck& Motor() { return static_cast<check::MotorCheck&>(GetCheck()); }
  void OnSetActive() override;

 protected:
  void OnTimer(int timerId) override;
};
