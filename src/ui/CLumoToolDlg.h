#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kit/Dialog.h"
#include "ui/DeviceChangeWatch.h"
#include "ui/ServiceFunctions.h"

class CCmdError;
class CScanner;

// The service main window, the top-level window of the SERVICE and ADMIN
// levels: the connected scanner with its serial number and total count, and
// one button per service function. Buttons that only other levels use stay
// hidden; buttons whose window this build lacks are shown disabled. The
// buttons are laid out in columns (adjustments; firmware, checks and
// counters; diagnostics and tests) without gaps for hidden ones.
class CLumoToolDlg : public kit::Dialog {
 public:
  // Control ids.
  static constexpr int kDeviceLine = 1000;
  static constexpr int kAllAdjustment = 1001;
  static constexpr int kRegistration = 1002;
  static constexpr int kLight = 1003;
  static constexpr int kDocumentSensor = 1004;
  static constexpr int kFirmLoad = 1005;
  static constexpr int kInitialize = 1006;
  static constexpr int kPlate = 1007;
  static constexpr int kClose = 1008;
  static constexpr int kAbout = 1009;
  static constexpr int kDcon = 1010;
  static constexpr int kCheckDevice = 1011;
  static constexpr int kBoardCheck = 1012;
  static constexpr int kCmosMonitor = 1013;
  static constexpr int kAdConverter = 1014;
  static constexpr int kHardware = 1015;
  static constexpr int kTest = 1016;
  static constexpr int kTestScan = 1017;
  static constexpr int kSeparator = 1018;
  static constexpr int kTotalLabel = 1019;
  static constexpr int kTotal = 1020;
  static constexpr int kClear = 1021;
  static constexpr int kCounter = 1022;
  static constexpr int kImprint = 1023;
  static constexpr int kSleep = 1024;
  static constexpr int kAnapro = 1025;
  static constexpr int kInfrared = 1026;
  static constexpr int kMecha = 1027;  // the Mecha window's command
  static constexpr int kSerial = 1028;
  static constexpr int kDfd = 1029;
  // Keypad 2, 3 and 7 are bound to the factory window's commands; this
  // window does nothing with them.
  static constexpr int kFactoryMotor = 1040;
  static constexpr int kFactoryGoToApplication = 1041;
  static constexpr int kFactorySelectApplication = 1042;
  // Device-change notifications (wParam: DeviceChangeWatch::kArrival or kRemoval).
  static constexpr int kDeviceChangeMessage = 0x406;
  static constexpr int kDeviceChangeWaitMs = 1500;

  CLumoToolDlg(CScanner& scanner, ServiceFunctions functions = DefaultServiceFunctions(), QWidget* owner = nullptr);
  ~CLumoToolDlg() override;

  // Reads the total count and serial number (not in boot mode; command
  // errors give 0 and none) and shows them with the device line. While the
  // scanner runs its boot program only Firm Load is enabled.
  void RefreshInfo();

  // The function buttons, in layout order (About and Close not included).
  static const std::vector<int>& FunctionButtons();
  int DeviceChangesSeen() const { return deviceChanges_; }
  bool IsAllAdjustmentRunning() const { return sequenceRunning_ > 0; }

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;
  // Escape, the frame's close button and Ctrl with keypad 9 close the
  // window as "&Close" does; Enter does nothing.
  void OnCancel() override;
  void OnOK() override {}
  void OnUserMessage(int message, std::int64_t wParam, std::int64_t lParam) override;
  void OnDestroy() override;

 private:
  void ApplyUserLevel();
  void EnableButtons();
  void LayOut();
  void Close();
  void AllAdjustment();
  bool LightAdjustment(int mode);
  bool RunStep(const ServiceFunctions::RunnerStep& step);
  void Initialize();
  void Clear();
  void OpenWindow(const ServiceFunctions::Window& window, bool refresh);

  CScanner& scanner_;
  ServiceFunctions functions_;
  // What the buttons that neither open a window nor run a step do.
  std::map<int, std::function<void()>> ownActions_;
  ui::DeviceChangeWatch watch_;
  int runNumber_ = 0;
  int sequenceRunning_ = 0;
  int deviceChanges_ = 0;
};
