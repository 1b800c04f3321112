#pragma once

#include "kit/Dialog.h"

class CScanner;

// The "Feed Sensor Adjustment" window: the feed sensor's initial value.
// "&Set" carries the cancel id (Escape sets), "&Close" the OK id (Enter
// closes). Values above 255 are written as 255; a negative or malformed
// entry is refused with "Illegal Value". The edit shows the value read back.
// "&Set" stays disabled when the value could not be read.
class CFeedSensorAdjustmentDlg : public kit::Dialog {
 public:
  static constexpr int kValueEdit = 1212;
  static constexpr int kSet = kit::IDCANCEL;
  static constexpr int kClose = kit::IDOK;
  static constexpr int kChataEdit = 1168;
  static constexpr int kChataSpin = 1224;
  static constexpr int kRefData = 1167;

  explicit CFeedSensorAdjustmentDlg(CScanner& scanner, QWidget* owner = nullptr);

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;

 private:
  void SetValue();

  CScanner& scanner_;
};
