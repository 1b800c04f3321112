/*
 * Builds the Brenka Setting window from a control table, fills it from the scanner's settings, and
 * ties each button to an operation. Before most operations ApplyChoices writes colour, resolution
 * and side into the scanner settings under the settings lock. The adjustments and the TIFF test
 * scan then run in a modal adjustment runner, while the 8-bit test scan puts the control values
 * straight into the parameters of a scanning window. Around every file prompt, the last chosen
 * path is loaded from and saved to the stored entry.
 */
#include "testscan/CBrenkaSettingDlg.h"

#include <filesystem>

#include "adjust/AdjustmentCheck.h"
#include "adjust/BitAdjustment.h"
#include "adjust/LedAdjustment.h"
#include "adjust/OffsetGainAdjustment.h"
#include "adjust/SensorAdjustment.h"
#include "adjust/SensorConnection.h"
#include "adjust/ShadingTestScan.h"
#include "base/Localisation.h"
#include "kit/Prompter.h"
#include "scanner/CScanner.h"
#include "scanner/TestScan.h"
#include "testscan/CScanningDlg.h"
#include "ui/CAdjustmentDlg.h"

namespace {

using enum kit::Kind;
using B = CBrenkaSettingDlg;

constexpr kit::ControlSpec kControls[] = {
    {kit::kNoId, GroupBox, "&Color", {7, 7, 88, 40}},
    {B::kColourRadio, RadioButton, "C&olor", {15, 19, 60, 10}, kit::kGroup},
    {B::kGrayRadio, RadioButton, "Gra&y", {15, 32, 60, 10}},
    {kit::kNoId, GroupBox, "Resolution", {103, 7, 88, 40}},
    {B::kResolutionList, ComboBox, "", {111, 21, 72, 60}},
    {kit::kNoId, GroupBox, "Scanning Side", {199, 7, 92, 40}},
    {B::kSideList, ComboBox, "", {207, 21, 76, 60}, kit::kSort},
    {B::kAllAdjust, Button, "&All Adjust...", {7, 57, 136, 14}},
    {B::kLightAdjustment, Button, "Light Adj&ustment...", {7, 75, 136, 14}},
    {B::kAnaproAdjustment, Button, "Anapro Adjustment", {7, 93, 136, 14}},
    {B::kShadingAdjust, Button, "&Shading Adjust...", {7, 111, 136, 14}},
    {B::kConnectCheck, Button, "&Connect Check", {7, 129, 136, 14}},
    {B::kTestScan, Button, "&Test Scan", {7, 147, 136, 14}},
    {B::kAnapro, Button, "&Anapro", {155, 57, 136, 14}, kit::kDisabled},
    {B::kTestScan2, Button, "TestScan2", {155, 93, 70, 14}},
    {kit::kNoId, Static, "Scan by 8bits", {231, 96, 60, 8}},
    {kit::kNoId, GroupBox, "shading option", {155, 113, 136, 92}},
    {B::kNoOption, RadioButton, "no option", {163, 126, 120, 10}, kit::kGroup},
    {B::kScanWithShading, RadioButton, "scan with shading", {163, 141, 120, 10}},
    {B::kOnlyShadingData, RadioButton, "only get shading data", {163, 156, 120, 10}},
    {B::kHsotCorrection, RadioButton, "HSOT Correction", {163, 171, 120, 10}},
    {B::kTencho, RadioButton, "Tencho", {163, 186, 120, 10}},
    {B::kOk, Button, "OK", {183, 246, 50, 14}, kit::kDefault},
    {B::kCancel, Button, "Cancel", {241, 246, 50, 14}},
};

// The two arrays run in parallel: list entry i stands for kResolutionValues[i].
constexpr const char* kResolutions[] = {"100", "200", "300", "600"};
constexpr int kResolutionValues[] = {100, 200, 300, 600};
constexpr std::uint8_t kLineOrder = 16;

// The option radio buttons in the order they are looked at, with their codes.
struct OptionCode {
  int id;
  int code;
};
// The first checked button in this order wins; if none is checked, StepCode falls back to
// kNoOption.
constexpr OptionCode kOptionCodes[] = {
    {B::kScanWithShading, ShadingTestScan::kScanWithShading},
    {B::kOnlyShadingData, ShadingTestScan::kOnlyShadingData},
    {B::kNoOption, ShadingTestScan::kNoOption},
    {B::kHsotCorrection, ShadingTestScan::kHsotCorrection},
    {B::kTencho, ShadingTestScan::kTencho},
};

}  // namespace

CBrenkaSettingDlg::CBrenkaSettingDlg(CScanner& scanner, QWidget* owner)
    : kit::Dialog("Brenka Setting", {298, 267}, owner), scanner_(scanner) {
  AddControls(kControls);
  OnClicked(kAllAdjust, [this] {
    // The whole sequence offers its report when it ends.
    ApplyChoices();
    // Level warnings follow only when the runner reports 1, meaning the sequence ran to its end.
    if (RunInRunner(SensorAdjustment, true) == 1) {
      ShowLevelWarnings();
    }
  });
  OnClicked(kLightAdjustment, [this] { Adjust(AdjustLed); });
  OnClicked(kAnaproAdjustment, [this] { Adjust(AdjustGainOffset); });
  OnClicked(kShadingAdjust, [this] { Adjust(BitAdjustment); });
  OnClicked(kConnectCheck, [this] { RunInRunner(CheckSensorConnection); });
  OnClicked(kTestScan, [this] { TestScanToTiffFile(); });
  OnClicked(kTestScan2, [this] { TestScanBy8Bits(); });
}

void CBrenkaSettingDlg::OnInitDialog() {
  // The lock is held until the function returns.
  const CSetting::SettingsLock settingsLock = scanner_.LockSettings();
  // ApplyChoices writes composition 5 for colour; any other value checks the gray button.
  CheckRadioButton(kColourRadio, kGrayRadio, scanner_.composition == 5 ? kColourRadio : kGrayRadio);
  ResetContent(kResolutionList);
  for (const char* text : kResolutions) {
    AddString(kResolutionList, text);
  }
  int resolutionEntry = 0;
  // The search starts at entry 1 because entry 0 is the default: an xResolution of 150 matches
  // nothing and selects "100".
  for (int i = 1; i < 4; ++i) {
    if (scanner_.xResolution == kResolutionValues[i]) {
      resolutionEntry = i;
    }
  }
  SetCurSel(kResolutionList, resolutionEntry);
  ResetContent(kSideList);
  AddString(kSideList, "Duplex");
  AddString(kSideList, "Simplex");
  // The side list is enabled only when rgbValue equals kLineOrder; otherwise the side is forced to
  // 0 and the list is greyed out.
  if (scanner_.rgbValue == kLineOrder) {
    Enable(kSideList, true);
    // The entry is looked up by its text because the sorted list need not keep the order in which
    // the strings were added.
    SetCurSel(kSideList, FindStringExact(kSideList, scanner_.scanningSide != 0 ? "Duplex" : "Simplex"));
  } else {
    scanner_.scanningSide = 0;
    SetCurSel(kSideList, 0);
    Enable(kSideList, false);
  }
  ReadColourFlag();
  CheckRadioButton(kNoOption, kTencho, kNoOption);
}

void CBrenkaSettingDlg::OnOK() {
  ApplyChoices();
  EndDialog(kit::IDOK);
}

void CBrenkaSettingDlg::OnCommand(int id, kit::Notify code) {
  // A new resolution selection rereads the colour flag; every other command goes to the base
  // dialog.
  if (id == kResolutionList && code == kit::Notify::SelChange) {
    ReadColourFlag();
    return;
  }
  kit::Dialog::OnCommand(id, code);
}

void CBrenkaSettingDlg::ReadColourFlag() {
  // The mapping is inverted: 0 for colour, 1 for gray.
  colourFlag_ = GetCheck(kColourRadio) != 0 ? 0 : 1;
}

void CBrenkaSettingDlg::ApplyChoices() {
  ReadColourFlag();
  const CSetting::SettingsLock settingsLock = scanner_.LockSettings();
  // This always writes kLineOrder, so once any choice has been applied, the side list starts
  // enabled the next time the window opens.
  scanner_.rgbValue = kLineOrder;
  scanner_.imageSwitches[kDropOutFront] = 0;
  scanner_.imageSwitches[kEmphasisFront] = 0;
  scanner_.imageSwitches[kThirdFront] = 0;
  const bool colour = GetCheck(kColourRadio) != 0;
  scanner_.composition = colour ? 5 : 2;
  scanner_.samplesPerPixel = colour ? 3 : 1;
  const int resolution = GetCurSel(kResolutionList);
  // GetCurSel gives -1 when nothing is selected, and the resolution then stays as it was.
  if (resolution >= 0 && resolution < 4) {
    scanner_.xResolution = static_cast<std::uint16_t>(kResolutionValues[resolution]);
  }
  // The side is read from the entry's text, not its position; with no selection the side becomes
  // 0.
  scanner_.scanningSide = GetCurSel(kSideList) >= 0 && GetItemText(kSideList, GetCurSel(kSideList)) == "Duplex" ? 1 : 0;
}

int CBrenkaSettingDlg::StepCode() const {
  for (const OptionCode& option : kOptionCodes) {
    if (GetCheck(option.id) != 0) {
      return option.code;
    }
  }
  return ShadingTestScan::kNoOption;
}

// Runs modally and returns the runner's DoModal result.
int CBrenkaSettingDlg::RunInRunner(AdjustmentRun::CustomRoutine routine, bool offerReport) {
  CAdjustmentDlg runner(scanner_, this);
  runner.SetCustomRoutine(std::move(routine));
  if (offerReport) {
    runner.EnableReport(AdjustmentRecord::Kind::Sensors, "Sensor Adjustment");
  }
  return runner.DoModal();
}

int CBrenkaSettingDlg::Adjust(void (*operation)(CScanner&)) {
  ApplyChoices();
  return RunInRunner(operation);
}

void CBrenkaSettingDlg::ShowLevelWarnings() {
  // The sequence ends with whatever its searches reached: a weak sensor or
  // LED leaves values at their limits and a dim white, which only this
  // check tells the engineer.
  std::string text;
  // Joins the warnings with line ends; when there are none, no box is shown.
  for (const std::string& warning : DescribeWarnings(CheckSensorAdjustment(scanner_))) {
    text += (text.empty() ? "" : "\n") + warning;
  }
  if (!text.empty()) {
    kit::MessageBox(text, kit::Buttons::Ok, kit::Icon::Warning, this);
  }
}

std::optional<std::string> CBrenkaSettingDlg::AskFile(const char* filter, const char* extension) {
  // The stored path is reloaded before each prompt so both test scans start from the last file
  // chosen; it is saved again only when a file is picked.
  LoadString(lastFile_, "", kFileEntry, "");
  kit::FileRequest request;
  request.mode = kit::FileRequest::Mode::Save;
  request.filter = LocText(filter);
  request.defaultExtension = extension;
  request.initialPath = lastFile_.Get();
  const std::optional<std::string> path = kit::CurrentPrompter().File(request, this);
  if (path) {
    lastFile_.Set(*path);
    SaveString(lastFile_);
  }
  return path;
}

void CBrenkaSettingDlg::TestScanToTiffFile() {
  ApplyChoices();
  // Duplex is refused before any file is asked for.
  if (scanner_.scanningSide == 1) {
    kit::MessageBox(LocText("Duplex is not support"), kit::Buttons::Ok, kit::Icon::None, this);
    return;
  }
  const std::optional<std::string> path = AskFile("Tiff File(*.TIF)|*.tif|All Files(*.*)|*.*||", "tif");
  if (!path) {
    return;
  }
  // The path and the error live in members because the routine runs inside the runner and reaches
  // the dialog through `this`.
  tiffPath_ = *path;
  tiffError_.reset();
  RunInRunner([this](CScanner& scanner) {
    try {
      TestScanToTiff(scanner, std::filesystem::u8path(tiffPath_), [this](const std::string& text) {
        kit::MessageBox(text, kit::Buttons::Ok, kit::Icon::None, this);
      });
    } catch (const CCmdError& error) {
      tiffError_ = error;
    }
  });
  if (tiffError_) {
    kit::MessageBox(tiffError_->GetErrorText(), kit::Buttons::Ok, kit::Icon::None, this);
    tiffError_.reset();
  }
}

void CBrenkaSettingDlg::TestScanBy8Bits() {
  // This path does not call ApplyChoices: colour, side and resolution go only into the scanning
  // window's parameters.
  scanner_.firstModeSwitch = 1;
  ReadColourFlag();
  const int stepCode = StepCode();
  const std::optional<std::string> path = AskFile("Bmp File(*.bmp)|*.bmp|All Files(*.*)|*.*||", "bmp");
  if (!path) {
    return;
  }
  CScanningDlg scanning(scanner_, this);
  scanning.SetSavePath(std::filesystem::u8path(*path));
  scanning.Params().colourFlag = colourFlag_;
  scanning.Params().stepCode = stepCode;

  // These checks come after the file prompt, so a refusal here returns without scanning even
  // though the chosen path has already been saved.
  const int side = GetCurSel(kSideList);
  if (side < 0) {
    kit::MessageBox(LocText("select side"), kit::Buttons::Ok, kit::Icon::None, this);
    return;
  }
  if (side > 1) {
    kit::MessageBox(LocText("invalid side"), kit::Buttons::Ok, kit::Icon::None, this);
    return;
  }
  // The side list is sorted, so index 0 is "Duplex" and index 1 is "Simplex", which gives simplex
  // 1 for Simplex.
  scanning.Params().simplex = side;
  const int resolution = GetCurSel(kResolutionList);
  if (resolution < 0) {
    kit::MessageBox(LocText("select resolution"), kit::Buttons::Ok, kit::Icon::None, this);
    return;
  }
  if (resolution > 3) {
    kit::MessageBox(LocText("invalid resolution"), kit::Buttons::Ok, kit::Icon::None, this);
    return;
  }
  // Entry 2 gives 300.
  scanning.Params().resolution = kResolutionValues[resolution];
  scanning.DoModal();
}
