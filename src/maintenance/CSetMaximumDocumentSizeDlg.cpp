/*
 * Offers the two document lengths as radio buttons labelled with LengthText and checks the one
 * matching the length read on opening. On "OK" it writes the checked length and closes. Written
 * keeps what WriteMaxDocumentLength returned.
 */
#include "maintenance/CSetMaximumDocumentSizeDlg.h"

#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "scanner/MaintenanceValues.h"

namespace mv = maintenance;

CSetMaximumDocumentSizeDlg::CSetMaximumDocumentSizeDlg(CScanner& scanner, QWidget* owner)
    : kit::Dialog("Maximum Document Size", {150, 62}, owner), scanner_(scanner) {
  AddRadio(kLongChoice, "", {14, 10, 10, 10}, kit::kGroup);
  AddStatic(kLongText, "", {26, 11, 80, 8});
  AddRadio(kShortChoice, "", {14, 24, 10, 10});
  AddStatic(kShortText, "", {26, 25, 80, 8});
  AddButton(kit::IDOK, "OK", {14, 42, 50, 14}, kit::kDefault);
  AddButton(kit::IDCANCEL, "&Cancel", {86, 42, 50, 14});
}

void CSetMaximumDocumentSizeDlg::OnInitDialog() {
  SetText(kLongText, mv::LengthText(mv::kLongDocument));
  SetText(kShortText, mv::LengthText(mv::kShortDocument));
  try {
    const std::uint32_t length = mv::ReadMaxDocumentLength(scanner_);
    haveLength_ = true;
    // Any length other than the long one checks the short choice, an unexpected stored value
    // included.
    CheckRadioButton(kShortChoice, kLongChoice, length == mv::kLongDocument ? kLongChoice : kShortChoice);
  } catch (const CCmdError& error) {
    Enable(kit::IDOK, false);
    Enable(kLongChoice, false);
    Enable(kShortChoice, false);
    kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
  }
}

void CSetMaximumDocumentSizeDlg::OnOK() {
  // Keeps OnOK from writing when the read failed, however it is reached.
  if (!haveLength_) {
    return;
  }
  try {
    written_ =
        mv::WriteMaxDocumentLength(scanner_, GetCheck(kLongChoice) == 1 ? mv::kLongDocument : mv::kShortDocument);
  } catch (const CCmdError& error) {
    kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
  }
  // The window closes with IDOK even when the write throws; Written then stays empty.
  EndDialog(kit::IDOK);
}
