#pragma once

#include <string>

#include "check/Check.h"

namespace check {

// The firmware version check: compares the version of every firmware
// module the scanner reports with the version the settings file expects
// (key = module name), and the scanner's SDRAM size with "SDRAM size". It
// runs when its page becomes active; its check thread has nothing to do.
class FirmwareVersionCheck : public Check {
 public:
  static constexpr const char* kName = "Firmware Version Check";
  static constexpr const char* kDfdSubModule = "DFD SUB";
  static constexpr int kMaxModules = 100;
  static constexpr int kDefaultSdramSize = 16646144;  // FE0000h

  FirmwareVersionCheck(CScanner& scanner, CResultSet& results, const CheckSettings& settings);
  ~FirmwareVersionCheck() override;

  std::string GetCheckName() const override { return kName; }
  bool IsAutoAdvance() const override { return true; }

  // Whether "DFD SUB" is compared (only scanners with the ultrasonic sensor
  // have that module); true until the wizard says otherwise.
  void SetDfdSub(bool check) { dfdSub_ = check; }
  bool DfdSub() const { return dfdSub_; }

  // The comparison at `userLevel`: records the result and returns the
  // report shown in the status line. A command error reading the SDRAM size
  // is reported NG with its text; the check always ends with a result.
  std::string RunVersionCheck(int userLevel);

 private:
  bool dfdSub_ = true;
};

}  // namespace check
