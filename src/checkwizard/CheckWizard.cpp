/*
 * Builds the check wizard around one scanner and one result list shared by every page, then
 * records its outcome. The constructor asks PlanWizard which pages apply, creates the pages over
 * the same results and settings, and adds them to the sheet in check order, the ultrasonic page
 * only when the plan asks for it. RunCheckWizard shows the sheet modally and passes its result to
 * Finish, which reads the final page's summary and appends a history record when there is one. The
 * settings path option is process-wide state that DesktopCheckSettings reads.
 */
#include "checkwizard/CheckWizard.h"

#include <memory>

#include "base/CResultSet.h"
#include "base/Localisation.h"
#include "check/CheckHistory.h"
#include "check/WizardPlan.h"
#include "checkwizard/CPspCmosCheckDlg.h"
#include "checkwizard/CPspFinalPageDlg.h"
#include "checkwizard/CPspFirmwareVersionCheckDlg.h"
#include "checkwizard/CPspMotorCheckDlg.h"
#include "checkwizard/CPspSensorCheckDlg.h"
#include "checkwizard/CPspUssCheckDlg.h"
#include "kit/Prompter.h"
#include "kit/PropertySheet.h"
#include "link/CCmdError.h"
#include "platform/Directories.h"
#include "scanner/CScanner.h"

namespace checkwizard {
namespace {

// A function-local static, so the option outlives any wizard and stays empty until
// SetCheckSettingsOption sets it.
std::string& SettingsOption() {
  static std::string option;
  return option;
}

void RecordHistory(CScanner& scanner, const CResultSet& results, const check::FinalCheck::Summary& summary) {
  check::HistoryRecord record;
  record.time = check::HistoryTimeNow();
  // When the scanner answers the serial number query with a command error, the record keeps an
  // empty serial number and is still written; only this query is guarded.
  try {
    record.serialNumber = scanner.GetSerialNumber();
  } catch (const CCmdError&) {
    // Recorded without a serial number.
  }
  record.partNumber = scanner.GetPartNumber();
  record.firmwareRevision = scanner.GetFirmwareRevision();
  record.sdramSize = summary.sdramSize;
  record.entries = results.GetLines();
  record.ok = summary.allOk;
  check::AppendHistory(check::DefaultHistoryPath(), record);
}

}  // namespace

void SetCheckSettingsOption(const std::string& path) {
  SettingsOption() = path;
}

check::CheckSettings DesktopCheckSettings() {
  return check::CheckSettings(
      check::ChooseSettingsFile(SettingsOption(), check::SettingsFileBeside(platform::directories::ProgramPath())));
}

CheckWizard::CheckWizard(CScanner& scanner, WizardOptions options) : scanner_(scanner), options_(std::move(options)) {
  const check::WizardPlan plan = check::PlanWizard(scanner);
  // A failed inquiry is shown but does not stop the wizard: the pages are still built from the
  // plan as returned.
  if (!plan.inquiryError.empty()) {
    kit::ShowMessage(plan.inquiryError, kit::Icon::None, options_.owner);
  }
  const check::CheckSettings& settings = options_.settings;
  sensor_ = std::make_unique<CPspSensorCheckDlg>(scanner, results_, settings);
  if (plan.ultrasonic) {
    uss_ = std::make_unique<CPspUssCheckDlg>(scanner, results_, settings);
  }
  motor_ = std::make_unique<CPspMotorCheckDlg>(scanner, results_, settings);
  cmos_ = std::make_unique<CPspCmosCheckDlg>(scanner, results_, settings);
  firmware_ = std::make_unique<CPspFirmwareVersionCheckDlg>(scanner, results_, settings, options_.userLevel);
  // The firmware page gets the same plan flag that decides whether the ultrasonic page exists.
  firmware_->Versions().SetDfdSub(plan.ultrasonic);
  final_ = std::make_unique<CPspFinalPageDlg>(scanner, results_, settings);

  sheet_ = std::make_unique<kit::PropertySheet>(options_.checkerTitle ? check::CheckerTitle(scanner) : std::string(),
                                                options_.owner);
  sheet_->AddPage(*sensor_);
  if (uss_) {
    sheet_->AddPage(*uss_);
  }
  sheet_->AddPage(*motor_);
  sheet_->AddPage(*cmos_);
  sheet_->AddPage(*firmware_);
  sheet_->AddPage(*final_);
}

// The sheet goes first: it destroys the page windows, which join their
// check threads.
CheckWizard::~CheckWizard() {
  sheet_.reset();
}

WizardResult CheckWizard::Finish(int dialogResult) {
  WizardResult result;
  result.dialogResult = dialogResult;
  result.pages = sheet_->GetPageCount();
  scanner_.DrainPanelData(100);
  result.summary = final_->Summary();
  if (result.summary) {
    RecordHistory(scanner_, results_, *result.summary);
  }
  return result;
}

WizardResult RunCheckWizard(CScanner& scanner, const WizardOptions& options) {
  CheckWizard wizard(scanner, options);
  const int dialogResult = wizard.Sheet().DoModal();
  return wizard.Finish(dialogResult);
}

}  // namespace checkwizard
