/*
 * Builds the "Imprinter Regist" window with the two print distances in millimetres. ReadValues
 * fills both edits and clears their modified flags. OnInitDialog enables "&Set" only if that first
 * read worked. ApplyEdits converts both entries to scanner units, writes them as one pair inside
 * the wait window, and on a result of 0 reads them back through ReadValues.
 */
#include "maintenance/CImprinterResistDlg.h"

#include "base/Localisation.h"
#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "scanner/NumberText.h"
#include "ui/CWaitDialog.h"

CImprinterResistDlg::CImprinterResistDlg(CScanner& scanner, QWidget* owner)
    : kit::Dialog("Imprinter Regist", {176, 74}, owner), scanner_(scanner) {
  AddStatic(kit::kNoId, "From &Leading Edge :", {7, 9, 76, 8});
  AddEdit(kLeadingEdit, {86, 7, 50, 12}, kit::kRight);
  AddStatic(kit::kNoId, "mm", {140, 9, 20, 8});
  AddStatic(kit::kNoId, "From &Trail Edge :", {7, 26, 76, 8});
  AddEdit(kTrailingEdit, {86, 24, 50, 12}, kit::kRight);
  AddStatic(kit::kNoId, "mm", {140, 26, 20, 8});
  AddButton(kSet, "&Set", {7, 53, 50, 14});
  // "T&est" is created hidden, but a click on it is handled exactly like "&Set".
  AddButton(kTest, "| <- T&est -> |", {63, 53, 50, 14}, kit::kHidden);
  AddButton(kClose, "&Close", {119, 53, 50, 14});
}

void CImprinterResistDlg::OnInitDialog() {
  Enable(kSet, ReadValues());
}

bool CImprinterResistDlg::ReadValues() {
  try {
    const calibration::ImprinterRegist values = calibration::ReadImprinterRegist(scanner_);
    SetText(kLeadingEdit, calibration::MillimetreText(values.leading));
    SetText(kTrailingEdit, calibration::MillimetreText(values.trailing));
    // Clearing the flags lets ApplyEdits tell later typing apart from the values just read.
    SetModify(kLeadingEdit, false);
    SetModify(kTrailingEdit, false);
    return true;
  } catch (const CCmdError& error) {
    kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
    return false;
  }
}

void CImprinterResistDlg::OnCommand(int id, kit::Notify code) {
  if ((id == kSet || id == kTest) && code == kit::Notify::Clicked) {
    // Checking that "&Set" is enabled keeps a "T&est" click from writing when the opening read
    // failed.
    if (IsEnabled(kSet)) {
      ApplyEdits();
    }
  } else if (id == kClose && code == kit::Notify::Clicked) {
    EndDialog(kClose);
  } else {
    kit::Dialog::OnCommand(id, code);
  }
}

void CImprinterResistDlg::ApplyEdits() {
  // If neither edit was touched since the last read, nothing is sent.
  if (!GetModify(kLeadingEdit) && !GetModify(kTrailingEdit)) {
    return;
  }
  std::optional<std::int16_t> leading;
  std::optional<std::int16_t> trailing;
  if (const auto mm = numbertext::ParseDecimal(GetText(kLeadingEdit))) {
    leading = calibration::UnitsFromMillimetres(*mm);
  }
  if (const auto mm = numbertext::ParseDecimal(GetText(kTrailingEdit))) {
    trailing = calibration::UnitsFromMillimetres(*mm);
  }
  // Both entries must convert, because the pair is always written together. One bad field refuses
  // the whole write.
  if (!leading || !trailing) {
    kit::ShowMessage(LocText("Illegal Value"), kit::Icon::None, this);
    return;
  }
  const calibration::ImprinterRegist values{*trailing, *leading};
  const int result = RunWithWait(
      [this, values] {
        calibration::WriteImprinterRegist(scanner_, values);
        return 0;
      },
      LocText("Wait..."), false, this);
  // A non-zero result skips the read-back, so the edits keep what was typed.
  if (result == 0) {
    ReadValues();
  }
}
