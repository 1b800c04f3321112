/*
 * Reads the sleep setting on opening to check one of two radio buttons. It writes the checked
 * state whichever way the window closes, because both OnOK and OnCancel go through WriteAndClose.
 */
#include "maintenance/CSetSleepModeDlg.h"

#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "scanner/MaintenanceValues.h"

CSetSleepModeDlg::CSetSleepModeDlg(CScanner& scanner, QWidget* owner)
    : kit::Dialog("Set Sleep Mode", {150, 62}, owner), scanner_(scanner) {
  AddRadio(kSleepOn, "Sleep Mode &On", {14, 10, 90, 10}, kit::kGroup);
  AddRadio(kSleepOff, "Sleep Mode O&ff", {14, 24, 90, 10});
  AddButton(kit::IDOK, "&OK", {14, 42, 50, 14}, kit::kDefault);
  AddButton(kit::IDCANCEL, "&Cancel", {86, 42, 50, 14});
}

void CSetSleepModeDlg::OnInitDialog() {
  try {
    const std::uint32_t setting = maintenance::ReadSleepSetting(scanner_);
    haveSetting_ = true;
    // IsSleepOn decides the check from the raw setting word.
    CheckRadioButton(kSleepOn, kSleepOff, maintenance::IsSleepOn(setting) ? kSleepOn : kSleepOff);
  } catch (const CCmdError& error) {
    Enable(kSleepOn, false);
    Enable(kSleepOff, false);
    kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
  }
}

void CSetSleepModeDlg::OnOK() {
  WriteAndClose(kit::IDOK);
}

void CSetSleepModeDlg::OnCancel() {
  WriteAndClose(kit::IDCANCEL);
}

void CSetSleepModeDlg::WriteAndClose(int result) {
  // Without a successful read there is no checked state to trust, so nothing is written.
  if (haveSetting_) {
    try {
      // Sleep Off is written whenever Sleep On is not checked.
      written_ = maintenance::WriteSleepMode(scanner_, GetCheck(kSleepOn) == 1);
    } catch (const CCmdError& error) {
      kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
    }
  }
  // The result only tells which button closed the window, not whether the write succeeded.
  EndDialog(result);
}
