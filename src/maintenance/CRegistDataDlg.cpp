/*
 * Builds the registration data window and, on opening, reads the two sheet registration values
 * from the scanner into its two edits as decimal text; when the read fails, the edits stay empty
 * and the command error's text is shown instead.
 */
#include "maintenance/CRegistDataDlg.h"

#include <string>

#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "scanner/CalibrationValues.h"

CRegistDataDlg::CRegistDataDlg(CScanner& scanner, QWidget* owner)
    : kit::Dialog("LumoTool", {150, 64}, owner), scanner_(scanner) {
  AddEdit(kFirstEdit, {7, 7, 60, 12}, kit::kRight);
  AddEdit(kSecondEdit, {7, 24, 60, 12}, kit::kRight);
  AddButton(kSet, "&Set", {7, 43, 50, 14}, kit::kDisabled);
  AddButton(kClose, "&Close", {93, 43, 50, 14});
}

void CRegistDataDlg::OnInitDialog() {
  try {
    const calibration::SheetRegist values = calibration::ReadSheetRegist(scanner_);
    SetText(kFirstEdit, std::to_string(values.first));
    SetText(kSecondEdit, std::to_string(values.second));
  } catch (const CCmdError& error) {
    kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
  }
}
