/*
 * Edits a descriptor ID string held in the window. The edit starts with the initial text, takes at
 * most kMaxLength characters, and "OK" copies its text back before closing.
 */
#include "maintenance/CTempDescriptorIDDlg.h"

#include <QLineEdit>

CTempDescriptorIDDlg::CTempDescriptorIDDlg(std::string initial, QWidget* owner)
    : kit::Dialog("Temp Descriptor ID", {160, 50}, owner), descriptorId_(std::move(initial)) {
  AddStatic(kit::kNoId, "Temp Descriptor ID :", {7, 9, 70, 8});
  AddEdit(kIdEdit, {80, 7, 72, 12});
  AddButton(kit::IDOK, "OK", {46, 29, 50, 14}, kit::kDefault);
  AddButton(kit::IDCANCEL, "Cancel", {102, 29, 50, 14});
}

void CTempDescriptorIDDlg::OnInitDialog() {
  ControlAs<QLineEdit>(kIdEdit)->setMaxLength(kMaxLength);
  SetText(kIdEdit, descriptorId_);
}

void CTempDescriptorIDDlg::OnOK() {
  // Cancel skips this copy, so descriptorId_ keeps the initial text.
  descriptorId_ = GetText(kIdEdit);
  kit::Dialog::OnOK();
}
