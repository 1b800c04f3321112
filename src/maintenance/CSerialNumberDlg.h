#pragma once

#include "kit/Dialog.h"

class CScanner;

// The "Serial Number" window: shows the serial number of the service data
// page and sets it (at most 15 characters are kept). "&Set" stays disabled
// when the number could not be read, so an empty field never wipes it.
class CSerialNumberDlg : public kit::Dialog {
 public:
  static constexpr int kSerialEdit = 1280;
  static constexpr int kSet = 3;
  static constexpr int kClose = kit::IDCANCEL;

  explicit CSerialNumberDlg(CScanner& scanner, QWidget* owner = nullptr);

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;

 private:
  void SetSerialNumber();

  CScanner& scanner_;
};
