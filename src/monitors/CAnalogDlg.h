#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/Dialog.h"
#include "monitoring/PeriodicReading.h"

class CAnalogUSSExDlg;
class CScanner;

// The "Analog" window: hosts the pages chosen from its list (one, "USS")
// and feeds the page shown with the ultrasonic sensor's data, which a
// worker reads every 100 ms. A reading that fails is skipped. The worker is
// stopped and joined before the window goes.
class CAnalogDlg : public kit::Dialog {
 public:
  static constexpr int kDialogId = 157;
  static constexpr int kPageList = 1234;
  static constexpr int kPageFrame = 1233;
  static constexpr int kClose = 8;
  static constexpr int kDataMessage = 0x8000;
  static constexpr int kReadMs = 100;

  explicit CAnalogDlg(CScanner& scanner, QWidget* owner = nullptr);
  ~CAnalogDlg() override;

  CAnalogUSSExDlg& UssPage() { return *pages_.front(); }
  // The page shown, or -1.
  int ShownPage() const { return shown_; }
  // Readings the worker has taken (for tests and the benchmark).
  std::uint64_t Readings() const { return reading_.Readings(); }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;
  void OnUserMessage(int message, std::int64_t wParam, std::int64_t lParam) override;
  void OnDestroy() override;

 private:
  void ShowPage(int index);
  void StopWorker();

  CScanner& scanner_;
  std::vector<std::unique_ptr<CAnalogUSSExDlg>> pages_;
  int shown_ = -1;
  PeriodicReading<std::vector<std::uint8_t>> reading_{std::chrono::milliseconds{kReadMs},
                                                      PeriodicReading<std::vector<std::uint8_t>>::Order::WaitFirst};
};
