#pragma once

#include "check/FirmwareVersionCheck.h"
#include "checkwizard/CCheckTemplatePropertyPage.h"

// The firmware version check page: compares the scanner's module versions
// and SDRAM size with the settings file when it becomes active, shows the
// report and moves on to the final page.
class CPspFirmwareVersionCheckDlg : public CCheckTemplatePropertyPage {
 public:
  CPspFirmwareVersionCheckDlg(CScanner& scanner, CResultSet& results, const check::CheckSettings& settings,
                              int userLevel);

  check::FirmwareVersionCheck& Versions() { return static_cast<check::FirmwareVersionCheck&>(GetCheck()); }
  void OnSetActive() override;

 private:
  int userLevel_;
};
