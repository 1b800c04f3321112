#pragma once

#include <cstdint>

#include "base/CVxeArchiveLong.h"
#include "kit/Dialog.h"
#include "monitoring/AdAverager.h"

class CScanner;

// The "AD Converter Moniter" window: the scanner's sixteen AD channels,
// averaged over the last 1 to 30 readings, read every 100 ms; "DFD Adj"
// switches the scanner's double-feed adjustment mode. A reading that fails
// is skipped (the values stay). The count is remembered; the adjustment
// mode is switched off again at closing.
class CADConDlg : public kit::Dialog {
 public:
  static constexpr int kDialogId = 156;
  static constexpr int kFirstChannel = 1090;  // 1090..1105
  static constexpr int kCount = 1037;
  static constexpr int kCountSpin = 1039;
  static constexpr int kDfdAdjust = 1118;
  static constexpr int kClose = 8;
  static constexpr int kReadTimer = 1;
  static constexpr int kReadMs = 100;

  explicit CADConDlg(CScanner& scanner, QWidget* owner = nullptr);
  ~CADConDlg() override;

  bool IsDfdAdjustMode() const { return dfdAdjustMode_; }
  const AdAverager& Averager() const { return averager_; }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;
  void OnTimer(int timerId) override;
  void OnDestroy() override;

 private:
  void CountChanged();
  void ToggleDfdAdjust();

  CScanner& scanner_;
  CVxeArchiveLong count_;
  AdAverager averager_;
  bool dfdAdjustMode_ = false;
};
