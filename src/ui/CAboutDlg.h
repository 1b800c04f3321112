#pragma once

#include "kit/Dialog.h"

// The about window: the application icon, "Service Tool for MX-5270A" with
// the program's file version, a second line and "OK".
class CAboutDlg : public kit::Dialog {
 public:
  static constexpr int kIconId = 1000;
  static constexpr int kTitleId = 1001;
  static constexpr int kSecondLineId = 1002;

  explicit CAboutDlg(QWidget* owner = nullptr);

 protected:
  void OnInitDialog() override;
};
