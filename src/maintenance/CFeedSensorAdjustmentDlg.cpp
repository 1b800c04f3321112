/*
 * Builds the "Feed Sensor Adjustment" window, reads the feed sensor's initial value when it opens
 * and writes an edited value on "&Set". The "Chata" and reference-data controls are created hidden
 * and disabled and are never read or written. The chata spin still gets a range of 1 to 16.
 */
#include "maintenance/CFeedSensorAdjustmentDlg.h"

#include <limits>
#include <string>

#include "base/Localisation.h"
#include "kit/Prompter.h"
#include "link/CCmdError.h"
#include "scanner/CalibrationValues.h"
#include "scanner/NumberText.h"

CFeedSensorAdjustmentDlg::CFeedSensorAdjustmentDlg(CScanner& scanner, QWidget* owner)
    : kit::Dialog("Feed Sensor Adjustment", {170, 64}, owner), scanner_(scanner) {
  AddStatic(kit::kNoId, "Current Initial Value", {7, 9, 80, 8});
  AddEdit(kValueEdit, {90, 7, 50, 12}, kit::kRight);
  constexpr unsigned kInactive = kit::kHidden | kit::kDisabled;
  AddStatic(kit::kNoId, "Chata", {7, 26, 80, 8}, kInactive);
  AddEdit(kChataEdit, {90, 24, 50, 12}, kit::kRight | kInactive);
  AddUpDown(kChataSpin, kChataEdit, {}, kInactive);
  AddStatic(kit::kNoId, "Feed Sensor Ref Data", {7, 26, 80, 8}, kInactive);
  AddEdit(kRefData, {90, 24, 50, 12}, kit::kRight | kit::kReadOnly | kInactive);
  AddButton(kSet, "&Set", {7, 43, 50, 14});
  AddButton(kClose, "&Close", {113, 43, 50, 14}, kit::kDefault);
}

void CFeedSensorAdjustmentDlg::OnInitDialog() {
  SetSpinRange(kChataSpin, 1, 16);
  try {
    SetText(kValueEdit, std::to_string(calibration::ReadFeedSensor(scanner_)));
  } catch (const CCmdError& error) {
    Enable(kSet, false);
    kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
  }
}

void CFeedSensorAdjustmentDlg::OnCommand(int id, kit::Notify code) {
  if (id == kSet && code == kit::Notify::Clicked) {
    SetValue();
    return;
  }
  kit::Dialog::OnCommand(id, code);
}

void CFeedSensorAdjustmentDlg::SetValue() {
  std::optional<std::uint16_t> value;
  // Any integer that fits in 64 bits passes this parse. FeedSensorValueFor alone decides which
  // numbers become a value to write and which are refused.
  if (const auto typed = numbertext::ParseSigned(GetText(kValueEdit), std::numeric_limits<std::int64_t>::min(),
                                                 std::numeric_limits<std::int64_t>::max())) {
    value = calibration::FeedSensorValueFor(*typed);
  }
  if (!value) {
    kit::ShowMessage(LocText("Illegal Value"), kit::Icon::None, this);
    return;
  }
  try {
    // The edit is refilled with the number WriteFeedSensor returns rather than the text typed.
    SetText(kValueEdit, std::to_string(calibration::WriteFeedSensor(scanner_, *value)));
  } catch (const CCmdError& error) {
    kit::ShowMessage(error.GetErrorText(), kit::Icon::None, this);
  }
}
