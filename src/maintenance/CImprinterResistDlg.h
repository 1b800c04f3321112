#pragma once

#include <optional>

#include "kit/Dialog.h"
#include "scanner/CalibrationValues.h"

class CScanner;

// The "Imprinter Regist" window: where the imprinter prints, as distances
// from the leading and the trailing edge in millimetres (the scanner keeps
// them in 1/1200 inch). "&Set" writes both when either was edited, in the
// wait window, and shows the values read back.
//
// An entry that is not a number of millimetres, or lies beyond what the
// scanner can hold, is refused with "Illegal Value" and nothing is sent.
// "&Set" stays disabled when the values could not be read.
class CImprinterResistDlg : public kit::Dialog {
 public:
  static constexpr int kLeadingEdit = 1126;
  static constexpr int kTrailingEdit = 1127;
  static constexpr int kSet = 1132;
  static constexpr int kTest = 1136;
  static constexpr int kClose = 8;

  explicit CImprinterResistDlg(CScanner& scanner, QWidget* owner = nullptr);

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;

 private:
  bool ReadValues();
  void ApplyEdits();

  CScanner& scanner_;
};
