/*
 * Shows the scanner's serial number when the window opens and writes the edited text on "&Set".
 * Afterwards the edit shows the text WriteSerialNumber returns, not the text that was typed.
 */
#include "maintenance/CSerialNumberDlg.h"

#include <QLineEdit>

#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "scanner/CScanner.h"
#include "scanner/MaintenanceValues.h"

CSerialNumberDlg::CSerialNumberDlg(CScanner& scanner, QWidget* owner)
    : kit::Dialog("Serial Number", {200, 84}, owner), scanner_(scanner) {
  AddStatic(kit::kNoId, "Two alphabets and six digits will be registered by our factory like below.  DM000001",
            {7, 7, 186, 26});
  AddEdit(kSerialEdit, {7, 38, 120, 12});
  AddButton(kSet, "&Set", {7, 62, 50, 14});
  AddButton(kClose, "&Close", {143, 62, 50, 14});
}

void CSerialNumberDlg::OnInitDialog() {
  try {
    SetText(kSerialEdit, scanner_.GetSerialNumber());
  } catch (const CCmdError& error) {
    Enable(kSet, false);
    kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
  }
}

void CSerialNumberDlg::OnCommand(int id, kit::Notify code) {
  if (id == kSet && code == kit::Notify::Clicked) {
    SetSerialNumber();
    return;
  }
  // "&Close" carries the cancel id and is left to the base dialog.
  kit::Dialog::OnCommand(id, code);
}

void CSerialNumberDlg::SetSerialNumber() {
  try {
    SetText(kSerialEdit, maintenance::WriteSerialNumber(scanner_, GetText(kSerialEdit)));
  } catch (const CCmdError& error) {
    // On failure the typed text stays in the edit for another try.
    kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
  }
}
