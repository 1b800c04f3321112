#pragma once

#include <atomic>

#include "kit/Dialog.h"

class CScanner;

// The "Test" window: the engineer's bench for the link. It restarts the
// scanner into its program or its boot program and reconnects, sends TEST
// UNIT READY and INQUIRY, times memory reads, saves the ultrasonic
// waveform, blinks the power LED, reads and writes the serial number and
// opens the temporary descriptor ID and registration data windows.
//
// "&Test" runs behind the wait window on a worker; the other buttons run
// on the window thread (the timed reselect buttons behind the wait window,
// so the window keeps repainting during their 4 s).
class CTestDlg : public kit::Dialog {
 public:
  static constexpr int kClose = 8;
  static constexpr int kTestUnitReady = 9;
  static constexpr int kInquiry = 10;
  static constexpr int kReadBuffer = 11;
  static constexpr int kTempDescriptorId = 12;
  static constexpr int kRegistData = 13;
  static constexpr int kTest = 1020;
  static constexpr int kReselect4 = 1021;
  static constexpr int kBoot4 = 1022;
  static constexpr int kReselect = 1023;
  static constexpr int kBoot = 1024;
  static constexpr int kUnload = 1025;
  static constexpr int kResetAndProbe = 1026;
  static constexpr int kReadyText = 1088;
  static constexpr int kInquiryText = 1089;
  static constexpr int kAttemptsLeft = 1138;
  static constexpr int kSizeEdit = 1161;
  static constexpr int kSizeSpin = 1162;
  static constexpr int kCountEdit = 1163;
  static constexpr int kCountSpin = 1164;
  static constexpr int kBlinkPowerLed = 1165;
  static constexpr int kDfdWave = 1281;
  static constexpr int kGetSerial = 1319;
  static constexpr int kSerialEdit = 1320;
  static constexpr int kSetSerial = 1321;

  // Worker -> window: the attempts left (wParam).
  static constexpr int kAttemptsMessage = 0x0501;
  static constexpr int kRestartWaitMs = 4000;

  explicit CTestDlg(CScanner& scanner, QWidget* owner = nullptr);

  // The blink switch of the power LED, shared by every opening in one run.
  static bool PowerLedBlinking() { return blinking_; }
  static void ResetPowerLedBlinking() { blinking_ = false; }

 protected:
  void OnInitDialog() override;
  void OnUserMessage(int message, std::int64_t wParam, std::int64_t lParam) override;

 private:
  void Test();
  void TimedRestart(bool boot);
  void ConfirmedRestart(int which);
  void ResetAndProbe();
  void TestUnitReady();
  void Inquiry();
  void ReadBuffer();
  void BlinkPowerLed();
  void DfdWave();
  void GetSerial();
  void SetSerial();
  // Runs `action` and shows a command error it throws.
  void Guarded(const std::function<void()>& action);

  CScanner& scanner_;
  static std::atomic<bool> blinking_;
};
