#pragma once

#include <cstdint>
#include <optional>

#include "kit/Dialog.h"

class CScanner;

// The "Set Sleep Mode" window: two radio buttons for the sleep setting of
// the second service data page. "&OK" and "&Cancel" (and Escape) both
// write the chosen state and close. When the setting could not be read the
// buttons stay unchosen and closing writes nothing.
class CSetSleepModeDlg : public kit::Dialog {
 public:
  static constexpr int kSleepOn = 1209;
  static constexpr int kSleepOff = 1210;

  explicit CSetSleepModeDlg(CScanner& scanner, QWidget* owner = nullptr);

  // The setting read back after the write of this opening; nothing when
  // nothing was written.
  std::optional<std::uint32_t> Written() const { return written_; }

 protected:
  void OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void WriteAndClose(int result);

  CScanner& scanner_;
  bool haveSetting_ = false;
  std::optional<std::uint32_t> written_;
};
