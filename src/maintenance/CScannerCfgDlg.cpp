/*
 * Runs the configuration window. On opening it builds the item list, places both editor panels at
 * the hidden frame's corner, and reads every item, reporting each failed read without stopping.
 * Choosing an item shows it, and Get reads it again first; either way it appears in the panel its
 * editor kind asks for. Set takes that panel's bytes, writes a copy of the item, keeps the copy
 * only when the write succeeds, and then redisplays the item. ShowItem refreshes the status line
 * and enables Set only for an item that has been read.
 */
#include "maintenance/CScannerCfgDlg.h"

#include "base/Localisation.h"
#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "maintenance/CScannerCfgArray.h"
#include "maintenance/CScannerCfgValueDlg.h"

CScannerCfgDlg::CScannerCfgDlg(CScanner& scanner, QWidget* owner)
    : kit::Dialog("Scanner Configration", {214, 104}, owner),
      scanner_(scanner),
      valueEditor_(std::make_unique<CScannerCfgValueDlg>()),
      byteEditor_(std::make_unique<CScannerCfgArray>()) {
  AddComboBox(kItemList, {7, 7, 140, 120});
  AddButton(kGet, "&Get", {157, 7, 50, 14});
  // The frame is never shown; it only marks where the two panels are placed.
  AddStatic(kEditorFrame, "", {7, 26, 150, 34}, kit::kHidden);
  AddStatic(kStatus, "", {7, 66, 200, 8}, kit::kNoPrefix);
  AddButton(kSet, "&Set", {7, 83, 50, 14});
  AddButton(kClose, "&Close", {157, 83, 50, 14});
}

// The panels are children of this window's widget; they go first.
CScannerCfgDlg::~CScannerCfgDlg() = default;

void CScannerCfgDlg::OnInitDialog() {
  items_ = CScannerCfgList::Build();
  const QPoint corner = ControlRect(kEditorFrame).topLeft();
  valueEditor_->CreateAsChild(this, corner);
  byteEditor_->CreateAsChild(this, corner);
  // A failed read shows one message per item and the loop goes on to the next item.
  for (CScannerCfg& item : items_.Items()) {
    AddString(kItemList, item.Name());
    try {
      item.Read(scanner_);
    } catch (const CCmdError& error) {
      ShowError(error.GetErrorText());
    }
  }
  // With no items there is nothing to select, so both panels are hidden and Get and Set disabled.
  if (items_.IsEmpty()) {
    valueEditor_->hide();
    byteEditor_->hide();
    Enable(kSet, false);
    Enable(kGet, false);
    return;
  }
  SetCurSel(kItemList, 0);
  ShowItem(false);
}

void CScannerCfgDlg::OnCommand(int id, kit::Notify code) {
  if (id == kItemList && code == kit::Notify::SelChange) {
    ShowItem(false);
  } else if (id == kGet && code == kit::Notify::Clicked) {
    ShowItem(true);
  } else if (id == kSet && code == kit::Notify::Clicked) {
    SetItem();
  } else if (id == kClose && code == kit::Notify::Clicked) {
    EndDialog(kClose);
  } else {
    kit::Dialog::OnCommand(id, code);
  }
}

CScannerCfg* CScannerCfgDlg::SelectedItem() {
  // The item is looked up by the combo box's current text, that is, by its name.
  return items_.Find(GetText(kItemList));
}

void CScannerCfgDlg::ShowItem(bool readFirst) {
  CScannerCfg* item = SelectedItem();
  if (item == nullptr) {
    return;
  }
  if (readFirst) {
    try {
      item->Read(scanner_);
    } catch (const CCmdError& error) {
      ShowError(error.GetErrorText());
    }
  }
  const bool bytes = item->Editor() == CScannerCfg::kByteEditor;
  // Only one panel is visible and enabled at a time, so only its edits take input.
  valueEditor_->setVisible(!bytes);
  valueEditor_->setEnabled(!bytes);
  byteEditor_->setVisible(bytes);
  byteEditor_->setEnabled(bytes);
  if (bytes) {
    byteEditor_->ShowBytes(item->Data());
  } else {
    valueEditor_->ShowBytes(item->Data());
  }
  SetText(kStatus, item->StatusLine());
  // A value never read is not written back blindly.
  Enable(kSet, item->IsKnown());
}

void CScannerCfgDlg::SetItem() {
  CScannerCfg* item = SelectedItem();
  if (item == nullptr || !item->IsKnown()) {
    return;
  }
  const auto edited = item->Editor() == CScannerCfg::kByteEditor ? byteEditor_->EditedBytes(item->Size())
                                                                 : valueEditor_->EditedBytes(item->Size());
  // The byte editor returns fewer bytes than Size() when the item holds fewer, for example 2
  // stored bytes of a 4-byte item, and such an entry is refused.
  if (!edited || edited->size() != item->Size()) {
    ShowError(LocText("Illegal Value"));
    return;
  }
  // Writing a copy leaves the stored item as it was when Write throws.
  CScannerCfg changed = *item;
  changed.SetData(*edited);
  try {
    changed.Write(scanner_);
    *item = changed;
  } catch (const CCmdError& error) {
    ShowError(error.GetErrorText());
  }
  // The panel shows the stored item again, so after a failed write the typed entry is replaced by
  // the last stored data.
  ShowItem(false);
}

void CScannerCfgDlg::ShowError(const std::string& text) {
  kit::ShowMessage(text, kit::Icon::None, this);
}
