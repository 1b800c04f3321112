#pragma once

#include <optional>

#include "kit/Dialog.h"
#include "link/VendorCommands.h"

class CScanner;

// The "Check Imprinter" window: ten times a second, whether the imprinter
// head is detected and whether its 16 V supply is on, as words and as two
// state pictures; "&Discharge" fires the head's discharge.
class CCheckImprinterDlg : public kit::Dialog {
 public:
  static constexpr int kClose = 8;
  static constexpr int kDischarge = 1117;
  static constexpr int kHeadText = 1118;
  static constexpr int kSupplyText = 1119;
  static constexpr int kCartridge = 1120;
  static constexpr int kHeadPicture = 1282;
  static constexpr int kSupplyPicture = 1283;
  static constexpr int kRefreshTimer = 1;
  static constexpr int kRefreshMs = 100;
  // The two state pictures.
  static constexpr int kBitmapOff = 186;
  static constexpr int kBitmapOn = 187;

  explicit CCheckImprinterDlg(CScanner& scanner, QWidget* owner = nullptr);

  int HeadBitmap() const { return headBitmap_; }
  int SupplyBitmap() const { return supplyBitmap_; }
  // How often a status change rewrote the two texts.
  int TextUpdates() const { return textUpdates_; }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;
  void OnTimer(int timerId) override;

 private:
  void Refresh();
  void ShowBitmap(int id, int bitmap, int& shown);

  CScanner& scanner_;
  std::optional<vendor::ImprinterStatus> lastStatus_;
  int headBitmap_ = 0;
  int supplyBitmap_ = 0;
  int textUpdates_ = 0;
};
