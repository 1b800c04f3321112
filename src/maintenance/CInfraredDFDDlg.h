#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "base/CVxeArchiveLong.h"
#include "base/WorkerJob.h"
#include "kit/Dialog.h"
#include "scanner/CalibrationValues.h"

class CScanner;
class CMainMotor;

// The "Double Feed Detection" window: the ultrasonic double-feed detector's
// stored parameters (DA initial value, document coefficient and the
// thickness they give, the light value), a live view of two detector
// channels, a thickness calculator kept in the settings and the feed motor
// by hand.
//
// A reading job fetches the detector levels one at a time, under the
// window's lock, and posts each reading; the 100 ms timer takes it and only
// then lets the job fetch the next. Every command of the window runs under
// that lock.
//
// Fields show hexadecimal or decimal numbers; an entry that is not a number
// of the shown base, or does not fit its field, is refused with "Illegal
// Value" and nothing is written. When the parameters could not be read
// "&Set" stays disabled.
class CInfraredDFDDlg : public kit::Dialog {
 public:
  static constexpr int kThickness = 1269;
  static constexpr int kCoefficient = 1167;
  static constexpr int kDaInit = 1271;
  static constexpr int kLight = 1274;
  static constexpr int kChannel2 = 1273;
  static constexpr int kChannel3 = 1272;
  static constexpr int kDec = 1267;
  static constexpr int kHex = 1268;
  static constexpr int kSet = 3;
  static constexpr int kCalThickness = 1277;
  static constexpr int kCalAd = 1168;
  static constexpr int kCalGauge = 1169;
  static constexpr int kCal = 1165;
  static constexpr int kCalResult = 1276;
  static constexpr int kMotor = 1179;
  static constexpr int kClose = kit::IDCANCEL;
  static constexpr int kReadingTimer = 1;
  static constexpr int kReadingMs = 100;
  static constexpr std::uint16_t kMotorSpeed = 300;
  // What the thickness field shows when the stored divisor is 0.
  static constexpr const char* kNoThickness = "\u2014";

  explicit CInfraredDFDDlg(CScanner& scanner, QWidget* owner = nullptr);
  ~CInfraredDFDDlg() override;

  // Readings the timer has shown so far.
  int ReadingsShown() const { return readingsShown_; }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;
  void OnDestroy() override;

 private:
  struct Fields {
    std::uint16_t daInit = 0;
    std::uint16_t coefficient = 0;
    std::uint32_t thickness = 0;
    std::uint8_t light = 0;
    std::int32_t calThickness = 0;
    std::int32_t calAd = 0;
    std::int32_t calGauge = 0;
  };

  bool IsHex() const { return GetCheck(kHex) == 1; }
  std::string NumberText(std::int64_t value) const;
  std::optional<std::uint64_t> ParseUnsignedField(int id, std::uint64_t maximum) const;
  std::optional<std::int32_t> ParseSignedField(int id) const;
  std::optional<Fields> ParseFields(bool withParameters) const;
  void ShowParameters();
  void ShowCalFields();
  void SwitchBase();
  void ShowReading();
  void SetParameters();
  void Calculate();
  void ToggleMotor();
  void RefuseEntry();
  void StartReading();
  void StopReading();
  void ReadLoop(const std::stop_token& stop);
  void TakeReading(const CMessage& message);

  CScanner& scanner_;
  calibration::DfdValues stored_;
  std::uint8_t light_ = 0;
  bool haveParameters_ = false;
  bool hexShown_ = true;  // the base the fields were last written in
  CVxeArchiveLong calThickness_;
  CVxeArchiveLong calAd_;
  CVxeArchiveLong calGauge_;
  std::unique_ptr<CMainMotor> motor_;

  std::mutex lock_;  // the window's lock: every command of the window
  std::condition_variable_any readingTaken_;
  bool readingWaits_ = false;                    // a reading is posted and not yet taken
  std::array<std::uint8_t, 16> shownReading_{};  // user-interface thread only
  int readingsShown_ = 0;
  WorkerJob reader_;  // last: joined before the lock it uses goes
};
