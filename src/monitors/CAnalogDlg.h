#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/WorkerJob.h"
#include "kit/Dialog.h"
#include "platform/Event.h"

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
  std::uint64_t Readings() const { return readings_.load(); }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;
  void OnUserMessage(int message, std::int64_t wParam, std::int64_t lParam) override;
  void OnDestroy() override;

 private:
  void ShowPage(int index);
  void ReadLoop(std::stop_token stop);
  void StopWorker();

  CScanner& scanner_;
  std::vector<std::unique_ptr<CAnalogUSSExDlg>> pages_;
  int shown_ = -1;
  std::mutex dataLock_;  // guards newest_
  std::vector<std::uint8_t> newest_;
  std::atomic<bool> posted_{false};
  std::atomic<std::uint64_t> readings_{0};
  platform::Event stopEvent_{platform::Event::Mode::ManualReset};
  WorkerJob worker_;
};
