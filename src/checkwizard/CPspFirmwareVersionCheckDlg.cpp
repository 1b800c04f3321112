/*
 * Firmware version page: after the usual activation, it runs the comparison at once on the
 * user-interface thread with the user level given at construction.
 */
#include "checkwizard/CPspFirmwareVersionCheckDlg.h"

#include <memory>

CPspFirmwareVersionCheckDlg::CPspFirmwareVersionCheckDlg(CScanner& scanner, CResultSet& results,
                                                         const check::CheckSettings& settings, int userLevel)
    : CCheckTemplatePropertyPage(check::FirmwareVersionCheck::kName,
                                 std::make_unique<check::FirmwareVersionCheck>(scanner, results, settings), {}),
      userLevel_(userLevel) {}

void CPspFirmwareVersionCheckDlg::OnSetActive() {
  // If the thread could not start, the wizard is already cancelled and no comparison runs.
  if (ActivateCheck()) {
    Versions().RunVersionCheck(userLevel_);
  }
}
