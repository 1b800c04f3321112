#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/CResultSet.h"
#include "kit/PropertySheet.h"

#include "check/CheckSettings.h"
#include "check/FinalSummary.h"

class CScanner;
class QWidget;
class CPspSensorCheckDlg;
class CPspUssCheckDlg;
class CPspMotorCheckDlg;
class CPspCmosCheckDlg;
class CPspFirmwareVersionCheckDlg;
class CPspFinalPageDlg;

// Builds and runs the check wizard: sensor, ultrasonic (scanners whose
// inquiry identity contains "5270"), motor, CMOS, firmware version and
// final page, sharing one result list. Afterwards the panel's pending data
// are drained and a run that reached the final page is appended to the
// check history.
namespace checkwizard {

struct WizardOptions {
  // The CHECKER level's wizard is the program's main window, titled
  // "<part number> checker"; from the service window it has no title.
  bool checkerTitle = false;
  int userLevel = 0;
  check::CheckSettings settings;
  QWidget* owner = nullptr;
};

struct WizardResult {
  int dialogResult = 0;
  int pages = 0;
  std::optional<check::FinalCheck::Summary> summary;  // when the final page was shown
};

// One wizard: its plan, result list, pages and sheet.
class CheckWizard {
 public:
  // Decides the pages (a command error of that is shown to the operator)
  // and builds them.
  CheckWizard(CScanner& scanner, WizardOptions options);
  ~CheckWizard();
  CheckWizard(const CheckWizard&) = delete;
  CheckWizard& operator=(const CheckWizard&) = delete;

  kit::PropertySheet& Sheet() { return *sheet_; }
  CResultSet& Results() { return results_; }
  CPspSensorCheckDlg& SensorPage() { return *sensor_; }
  CPspUssCheckDlg* UssPage() { return uss_.get(); }  // null without the ultrasonic sensor
  CPspMotorCheckDlg& MotorPage() { return *motor_; }
  CPspCmosCheckDlg& CmosPage() { return *cmos_; }
  CPspFirmwareVersionCheckDlg& FirmwarePage() { return *firmware_; }
  CPspFinalPageDlg& FinalPage() { return *final_; }

  // After the sheet closed with `dialogResult`: drains the panel data and
  // records a run that reached the final page in the check history.
  WizardResult Finish(int dialogResult);

 private:
  CScanner& scanner_;
  WizardOptions options_;
  CResultSet results_;
  std::unique_ptr<CPspSensorCheckDlg> sensor_;
  std::unique_ptr<CPspUssCheckDlg> uss_;
  std::unique_ptr<CPspMotorCheckDlg> motor_;
  std::unique_ptr<CPspCmosCheckDlg> cmos_;
  std::unique_ptr<CPspFirmwareVersionCheckDlg> firmware_;
  std::unique_ptr<CPspFinalPageDlg> final_;
  std::unique_ptr<kit::PropertySheet> sheet_;
};

WizardResult RunCheckWizard(CScanner& scanner, const WizardOptions& options);

// The settings file the desktop program reads (lumotool.INI beside it,
// unless --check-settings or LUMO_CHECK_SETTINGS say otherwise).
check::CheckSettings DesktopCheckSettings();
// --check-settings of the desktop program.
void SetCheckSettingsOption(const std::string& path);

}  // namespace checkwizard
