#pragma once

#include <string>

#include "kit/Dialog.h"
#include "scanner/CMotors.h"
#include "scanner/CSwitch.h"

class CScanner;

// The "Mecha" window: runs the feed motor, jogs the separation motor at the
// speed of a bar (400 to 2000, larger is slower) and switches the flapper,
// shutter and clutch by hand. Letting go of the bar stops a running jog,
// waits 300 ms and starts it at the new speed. Everything is at rest again
// when the window closes.
//
// Switch commands that fail are not reported (the parts are driven by hand
// and the engineer watches them); a failed jog or feed motor command shows
// its text in the status line, so the caption is never the only word on
// what the motor does.
class CMotorDlg : public kit::Dialog {
 public:
  static constexpr int kDialogId = 147;
  static constexpr int kMainMotor = 1020;
  static constexpr int kJogBar = 1107;
  static constexpr int kJogStop = 1108;
  static constexpr int kJogSpeed = 1109;
  static constexpr int kStatusLine = 1110;
  static constexpr int kFlapper = 1112;
  static constexpr int kShutter = 1113;
  static constexpr int kClutch = 1114;
  static constexpr int kJogMinimum = 400;
  static constexpr int kJogMaximum = 2000;
  static constexpr int kJogRestartMs = 300;

  explicit CMotorDlg(CScanner& scanner, QWidget* owner = nullptr);
  ~CMotorDlg() override;

  bool IsJogRunning() const { return jogRunning_; }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;
  void OnScroll(int id, kit::ScrollCode code, int trackPos) override;
  void OnDestroy() override;

 private:
  void ToggleMainMotor();
  void ToggleSwitch(CSwitch& part, int id, const char* onCaption, const char* offCaption);
  void StartJog(std::uint16_t speed);
  void StopJog();
  void ShowFailure(const std::string& text);

  CScanner& scanner_;
  CMainMotor mainMotor_;
  CClutch clutch_;
  CShutter shutter_;
  CFlapper flapper_;
  bool jogRunning_ = false;
};
