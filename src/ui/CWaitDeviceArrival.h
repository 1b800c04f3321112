#pragma once

#include <chrono>
#include <string>

#include "kit/ClockDeadline.h"
#include "kit/Dialog.h"
#include "ui/DeviceChangeWatch.h"

class CScanner;

// The device-arrival window: makes the scanner restart its program, waits
// until it shows up again as a still-image device and opens it again. The
// first attempt to open it comes 12000 ms after the restart command, or
// 4000 ms after the last device arrival reported; a failed attempt waits
// for the next arrival, and tries again after 4000 ms anyway, so that a
// system without notifications still gets there. The window has no
// buttons; Escape cancels it.
class CWaitDeviceArrival : public kit::Dialog {
 public:
  static constexpr int kTextId = 1000;
  static constexpr int kIconId = 1001;
  // Polls the arrival time-out on the platform clock.
  static constexpr int kArrivalTimer = 100;
  static constexpr int kPollMs = 100;
  // Posted when the time-out has passed: try to open the scanner.
  static constexpr int kReopenMessage = 0x404;
  // Device-change notifications (wParam: DeviceChangeWatch::kArrival or kRemoval).
  static constexpr int kDeviceChangeMessage = 0x405;
  static constexpr std::chrono::milliseconds kFirstAttempt{12000};
  static constexpr std::chrono::milliseconds kAfterArrival{4000};
  static constexpr int kDefaultMode = 2;

  // Without a text the window shows DefaultText().
  explicit CWaitDeviceArrival(CScanner& scanner, std::string text = {}, QWidget* owner = nullptr);
  ~CWaitDeviceArrival() override;

  static std::string DefaultText();

  int Mode() const { return mode_; }
  // Whether device-change notifications reached the window.
  bool WatchesDevices() const { return watch_.IsWatching(); }
  int ArrivalsSeen() const { return arrivals_; }
  int ReopenAttempts() const { return reopenAttempts_; }

 protected:
  void OnInitDialog() override;
  void OnTimer(int timerId) override;
  void OnUserMessage(int message, std::int64_t wParam, std::int64_t lParam) override;
  void OnDestroy() override;

 private:
  void StartArrivalTimer(std::chrono::milliseconds duration);

  CScanner& scanner_;
  std::string text_;
  int mode_ = kDefaultMode;
  ui::ClockDeadline deadline_;
  ui::DeviceChangeWatch watch_;
  int arrivals_ = 0;
  int reopenAttempts_ = 0;
};

// Runs the device-arrival window: IDOK when the scanner was opened again,
// IDCANCEL when the window was cancelled. A failing restart command leaves
// as its CCmdError.
int WaitForDeviceArrival(CScanner& scanner, const std::string& text = {}, QWidget* owner = nullptr);
