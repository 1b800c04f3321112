/*
 * Shows the access-code prompt, sets its hint, enabled controls and focus from the reason it was
 * opened with, and hands the typed code back through Ask. OnOK copies the code into code_ and
 * empties the entry before closing; Ask returns that copy and leaves code_ empty again.
 */
#include "ui/CPasswordDlg.h"

#include <QLineEdit>

#include "base/Localisation.h"

CPasswordDlg::CPasswordDlg(StartUpWindows::PasswordReason reason, QWidget* owner)
    : Dialog("Password", {220, 90}, owner), reason_(reason) {
  AddStatic(kPromptId, "&Access code :", {7, 9, 60, 8});
  auto* edit = static_cast<QLineEdit*>(AddEdit(kCodeId, {70, 7, 143, 12}));
  edit->setEchoMode(QLineEdit::Password);
  // The entry takes at most 128 characters.
  edit->setMaxLength(128);
  // Stays empty when the window opens for FirstAsk.
  AddStatic(kHintId, "", {7, 26, 206, 40}, kit::kNoPrefix);
  AddButton(kit::IDOK, "OK", {108, 70, 50, 14}, kit::kDefault);
  AddButton(kit::IDCANCEL, "Cancel", {163, 70, 50, 14});
}

std::string CPasswordDlg::NoCodesText() {
  return "No access codes are configured. An administrator sets one per user level with\n"
         "    lumotool --set-access-code LEVEL\n"
         "(LEVEL: SERVICE, CHECKER, FACTORY or ADMIN); the code is read from standard input.";
}

std::string CPasswordDlg::WrongCodeText() {
  return "This access code is not valid. Enter it again.";
}

void CPasswordDlg::OnInitDialog() {
  switch (reason_) {
    case StartUpWindows::PasswordReason::NoCodesConfigured:
      SetText(kHintId, LocText(NoCodesText()));
      // With no codes configured, only Cancel is usable and it takes the focus.
      Enable(kCodeId, false);
      Enable(kit::IDOK, false);
      SetFocusTo(kit::IDCANCEL);
      break;
    case StartUpWindows::PasswordReason::WrongCode:
      SetText(kHintId, LocText(WrongCodeText()));
      SetFocusTo(kCodeId);
      break;
    case StartUpWindows::PasswordReason::FirstAsk:
      SetFocusTo(kCodeId);
      break;
  }
}

void CPasswordDlg::OnOK() {
  if (!IsEnabled(kit::IDOK)) {
    return;  // Enter while no code can be accepted
  }
  code_ = GetText(kCodeId);
  // The entry is emptied before the window closes, so the code is kept only in code_.
  SetText(kCodeId, "");
  EndDialog(kit::IDOK);
}

std::optional<std::string> CPasswordDlg::Ask() {
  code_.clear();
  if (DoModal() != kit::IDOK) {
    return std::nullopt;
  }
  // Leaves code_ empty; OK with a blank entry gives an empty string, not nothing.
  return std::exchange(code_, std::string());
}
