#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>

#include "base/CVxeArchiveLong.h"
#include "kit/Dialog.h"
#include "monitoring/PeriodicReading.h"
#include "scanner/CLED.h"
#include "scanner/CMotors.h"

class CScanner;

// The "Dcon Check" window: runs the feed and separation motors by hand,
// switches the sensors' LEDs colour by colour and side by side, and shows
// seven paper-path sensors live from the sensor word that a worker reads
// every 100 ms. Opens the ultrasonic monitor and, where allowed, the
// double-feed and feed-sensor windows. At closing the worker is joined and
// the scanner's panel data are drained; the motors and LEDs go to rest with
// the window.
class CDCONCheckDlg : public kit::Dialog {
 public:
  static constexpr int kFeedStart = 1020;
  static constexpr int kFeedSpeed = 1188;
  static constexpr int kFeedMode = 1190;
  static constexpr int kFeedDirection = 1191;
  static constexpr int kPickStart = 1030;
  static constexpr int kPickSpeed = 1189;
  static constexpr int kPickMode = 1194;
  static constexpr int kPickDirection = 1195;
  static constexpr int kFeedColourToggle = 1034;
  static constexpr int kFeedReverseToggle = 1116;
  static constexpr int kPickColourToggle = 1031;
  static constexpr int kPickReverseToggle = 1117;
  static constexpr int kRed = 1120;
  static constexpr int kGreen = 1121;
  static constexpr int kBlue = 1122;
  static constexpr int kFront = 1123;
  static constexpr int kBack = 1124;
  static constexpr int kUss = 1901;
  static constexpr int kDfdSetting = 1900;
  static constexpr int kFeedSensor = 1401;
  static constexpr int kFeedSensorEdit = 1232;
  static constexpr int kClose = 8;
  static constexpr int kPictureTimer = 1;
  static constexpr int kPollMs = 100;
  static constexpr int kPanelDrainReads = 100;

  struct SensorPicture {
    int id;
    int bit;
    int onBitmap;
    int offBitmap;
  };
  static constexpr std::array<SensorPicture, 7> kSensors = {{
      {1250, 31, 137, 138},
      {1251, 30, 158, 157},
      {1192, 29, 221, 219},
      {1193, 28, 220, 222},
      {1023, 26, 142, 141},
      {1024, 25, 144, 139},
      {1025, 24, 143, 140},
  }};

  CDCONCheckDlg(CScanner& scanner, int userLevel, QWidget* owner = nullptr);
  ~CDCONCheckDlg() override;

  // The bitmap a sensor picture shows (0 before the first tick).
  int PictureBitmap(int id) const;
  std::uint32_t SensorWord() const { return sensorWord_.Newest(0); }
  const CMainMotor& FeedMotor() const { return feedMotor_; }
  const CPickMotor& PickMotor() const { return pickMotor_; }
  const CLED& Leds() const { return leds_; }
  // Panel reads sent at the last closing.
  int PanelReads() const { return panelReads_; }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;
  void OnTimer(int timerId) override;
  void OnDestroy() override;

 private:
  struct MotorControls {
    CMotor* motor;
    int start;
    int speed;
    int mode;
    int direction;
    const char* startCaption;
    const char* stopCaption;
  };

  void FillLists(const MotorControls& controls);
  void ToggleMotor(const MotorControls& controls);
  void ApplyList(const MotorControls& controls, int listId);
  void ToggleColourOrDirection(CMotor& motor, int id, bool colour);
  void ToggleLed(int id);
  void StopPolling();
  void ShowPicture(const SensorPicture& sensor, bool on);

  CScanner& scanner_;
  int userLevel_;
  CVxeArchiveLong chataCount_;
  CMainMotor feedMotor_;
  CPickMotor pickMotor_;
  CLED leds_;
  MotorControls feed_;
  MotorControls pick_;
  std::map<int, int> pictures_;
  PeriodicReading<std::uint32_t> sensorWord_{std::chrono::milliseconds{kPollMs},
                                             PeriodicReading<std::uint32_t>::Order::ReadFirst};
  int panelReads_ = 0;
};
