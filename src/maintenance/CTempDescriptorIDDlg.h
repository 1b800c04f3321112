#pragma once

#include <string>

#include "kit/Dialog.h"

// The "Temp Descriptor ID" window: an entry of at most 8 characters with
// "OK" and "Cancel". The text is not sent to the scanner; the window that
// opens it takes DescriptorId() after "OK".
class CTempDescriptorIDDlg : public kit::Dialog {
 public:
  static constexpr int kIdEdit = 1166;
  static constexpr int kMaxLength = 8;

  explicit CTempDescriptorIDDlg(std::string initial = {}, QWidget* owner = nullptr);

  // The text of the entry as the window closed.
  const std::string& DescriptorId() const { return descriptorId_; }

 protected:
  void OnInitDialog() override;
  void OnOK() override;

 private:
  std::string descriptorId_;
};
