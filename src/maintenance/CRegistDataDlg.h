#pragma once

#include "kit/Dialog.h"

class CScanner;

// The registration data window: the two stored registration values of the
// sheet, as signed numbers. Its "&Set" has no action and stays disabled.
class CRegistDataDlg : public kit::Dialog {
 public:
  static constexpr int kFirstEdit = 1275;
  static constexpr int kSecondEdit = 1167;
  static constexpr int kSet = 1274;
  static constexpr int kClose = kit::IDCANCEL;

  explicit CRegistDataDlg(CScanner& scanner, QWidget* owner = nullptr);

 protected:
  void OnInitDialog() override;

 private:
  CScanner& scanner_;
};
