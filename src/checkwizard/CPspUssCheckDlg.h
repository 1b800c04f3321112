#pragma once

#include <string>

#include "check/UssCheck.h"
#include "checkwizard/CCheckTemplatePropertyPage.h"

// The ultrasonic sensor check page: two bars and two hexadecimal fields
// show the live reception level and noise, two lamps the sensor's "Detect"
// and "By Level" flags.
class CPspUssCheckDlg : public CCheckTemplatePropertyPage {
 public:
  static constexpr int kLevelBar = 1274;
  static constexpr int kLevelField = 1270;
  static constexpr int kNoiseBar = 1273;
  static constexpr int kNoiseField = 1271;
  static constexpr int kDetectPicture = 1266;
  static constexpr int kByLevelPicture = 1269;
  static constexpr int kDisplayTimer = 100;
  static constexpr int kDisplayMs = 100;

  CPspUssCheckDlg(CScanner& scanner, CResultSet& results, const check::CheckSettings& settings);

  check::UssCheck& Uss() { return static_cast<check::UssCheck&>(GetCheck()); }
  void RefreshReading();

 protected:
  void OnInitDialog() override;
  void OnTimer(int timerId) override;

 private:
  void SetField(int id, std::uint8_t value);
  void SetFlag(int id, const char* label, bool on);
};
