#pragma once

#include <optional>
#include <string>

#include "adjust/AdjustmentRun.h"
#include "base/CVxeArchiveString.h"
#include "kit/Dialog.h"
#include "link/CCmdError.h"

class CScanner;

// The "Brenka Setting" window: the bench for the image sensors of the
// sheet-feed unit. The engineer picks colour or gray, a resolution and the
// scanning side, then runs one sensor adjustment, the whole sequence or the
// connection check in the adjustment runner, a 16-bit test scan to TIFF,
// or an 8-bit test scan with a shading option in the scanning window. The
// choices go straight into the scanner object's scan settings before each
// operation and stay there after the window closes, "Cancel" included.
class CBrenkaSettingDlg : public kit::Dialog {
 public:
  static constexpr int kOk = kit::IDOK;
  static constexpr int kCancel = kit::IDCANCEL;
  static constexpr int kAllAdjust = 1019;
  static constexpr int kTestScan = 1020;
  static constexpr int kShadingAdjust = 1023;
  static constexpr int kConnectCheck = 1024;
  static constexpr int kAnaproAdjustment = 1029;
  static constexpr int kLightAdjustment = 1030;
  static constexpr int kAnapro = 1165;
  static constexpr int kColourRadio = 1167;
  static constexpr int kGrayRadio = 1168;
  static constexpr int kResolutionList = 1172;
  static constexpr int kSideList = 1173;
  static constexpr int kTestScan2 = 1262;
  static constexpr int kScanWithShading = 1284;
  static constexpr int kOnlyShadingData = 1285;
  static constexpr int kNoOption = 1286;
  static constexpr int kHsotCorrection = 1287;
  static constexpr int kTencho = 1288;

  // The file chosen last for either test scan, directly under the
  // application's key.
  static constexpr const char* kFileEntry = "BrenkaFile";

  explicit CBrenkaSettingDlg(CScanner& scanner, QWidget* owner = nullptr);

  // Copies the window's choices into the scan settings.
  void ApplyChoices();
  // 0 with "C&olor" checked, 1 with "Gra&y".
  int ColourFlag() const { return colourFlag_; }
  // The option step code of the checked option radio button.
  int StepCode() const;
  const std::string& LastTiffPath() const { return tiffPath_; }

 protected:
  void OnInitDialog() override;
  void OnOK() override;
  void OnCommand(int id, kit::Notify code) override;

 private:
  void ReadColourFlag();
  // `offerReport`: the runner records the adjustment and offers its report
  // when it ends.
  int RunInRunner(AdjustmentRun::CustomRoutine routine, bool offerReport = false);
  // The runner's result: 1 when the operation ran to its end.
  int Adjust(void (*operation)(CScanner&));
  // After the sensor sequence: a warning per side whose white level is
  // outside its band.
  void ShowLevelWarnings();
  void TestScanToTiffFile();
  void TestScanBy8Bits();
  std::optional<std::string> AskFile(const char* filter, const char* extension);

  CScanner& scanner_;
  int colourFlag_ = 0;
  std::string tiffPath_;
  std::optional<CCmdError> tiffError_;
  CVxeArchiveString lastFile_;
};
