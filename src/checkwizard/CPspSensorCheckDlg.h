#pragma once

#include <array>
#include <cstdint>

#include "check/SensorCheck.h"
#include "checkwizard/CCheckTemplatePropertyPage.h"

// The sensor and key check page: seven live pictures show the inputs of the
// sensor status word as the check reads them, seven marks show which inputs
// the current phase has confirmed.
class CPspSensorCheckDlg : public CCheckTemplatePropertyPage {
 public:
  struct Input {
    int bit;
    int livePicture;
    int passedPicture;
    const char* label;
  };
  static constexpr std::array<Input, 7> kInputs = {{{31, 1292, 1299, "Start key"},
                                                    {30, 1293, 1300, "Stop key"},
                                                    {29, 1294, 1301, "Up key"},
                                                    {28, 1310, 1311, "Down key"},
                                                    {26, 1295, 1302, "Cover"},
                                                    {25, 1296, 1303, "Exit sensor"},
                                                    {24, 1297, 1304, "Document sensor"}}};
  static constexpr int kDisplayTimer = 100;
  static constexpr int kDisplayMs = 100;

  CPspSensorCheckDlg(CScanner& scanner, CResultSet& results, const check::CheckSettings& settings);

  check::SensorCheck& Sensor() { return static_cast<check::SensorCheck&>(GetCheck()); }
  // Shows the check's raw word and passed bits now (the display timer's work).
  void RefreshInputs();

 protected:
  void OnInitDialog() override;
  void OnTimer(int timerId) override;
  void OnDestroy() override;

 private:
  std::uint32_t shownRaw_ = 0;
  std::uint32_t shownPassed_ = 0;
  bool shownOnce_ = false;
};
