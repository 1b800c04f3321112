#pragma once

#include <QImage>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "base/CVxeArchiveString.h"
#include "factory/ApplicationProcess.h"
#include "factory/FactoryFunctions.h"
#include "factory/SensorMonitor.h"
#include "kit/ClockDeadline.h"
#include "kit/Dialog.h"
#include "ui/DeviceChangeWatch.h"

class CScanner;

// The factory main window, the top-level window of the FACTORY level. An
// operator with one hand on the numeric keypad works through numbered
// steps: 1 all adjustments, 2 the motor check, 3 the line's own program,
// 7 choosing that program, 9 closing. While idle six indicators follow
// the scanner's sensors, read by a monitor thread; the window finds the
// scanner again by itself after it was unplugged or used by the program.
//
// Only one thread talks to the scanner at a time: the monitor is stopped
// (joined) before a step runs, before the program starts and whenever the
// connection is lost, and started again once the window has the scanner.
class CFactoryLMToolDlg : public kit::Dialog {
 public:
  // Control ids.
  static constexpr int kDeviceLine = 1000;
  static constexpr int kStepIRight = 1001;   // status bit 31
  static constexpr int kStepILeft = 1002;    // bit 30
  static constexpr int kTopLeft = 1003;      // bit 29
  static constexpr int kTopRight = 1004;     // bit 28
  static constexpr int kStepIILeft = 1005;   // bit 26
  static constexpr int kStepIIRight = 1006;  // bit 24
  static constexpr int kStepLabelI = 1010;
  static constexpr int kStepLabelII = 1011;
  static constexpr int kStepLabelIII = 1012;
  static constexpr int kStepLabelIV = 1013;
  static constexpr int kAllAdjustment = 1020;
  static constexpr int kDoneMark1 = 1021;
  static constexpr int kMotor = 1022;
  static constexpr int kDoneMark2 = 1023;
  static constexpr int kGoToApplication = 1024;
  static constexpr int kSelectApp = 1025;
  static constexpr int kClose = 1026;
  static constexpr int kStatusLine = 1030;

  // Timers: the reconnect attempts, the indicators, the program's end.
  static constexpr int kReconnectTimer = 100;
  static constexpr int kMonitorTimer = 200;
  static constexpr int kApplicationTimer = 300;
  static constexpr int kMonitorMs = 100;
  static constexpr int kReconnectPollMs = 100;
  static constexpr std::chrono::milliseconds kReconnectPeriod{1000};
  static constexpr std::chrono::milliseconds kBeforeApplication{100};
  // Device-change notifications (wParam: DeviceChangeWatch::kArrival or kRemoval).
  static constexpr int kDeviceChangeMessage = 0x406;

  static constexpr const char* kSettingsSection = "Factory";
  static constexpr const char* kSelectedApplicationEntry = "Selected Application";

  enum class Connection { NotConnected = 0, Opening = 1, Connected = 2 };

  struct Indicator {
    int id;
    int bit;
    const char* name;
    bool transparent;  // painted on the colour drawn as transparent
  };
  static const std::array<Indicator, 6>& Indicators();

  CFactoryLMToolDlg(CScanner& scanner, FactoryFunctions functions = DefaultFactoryFunctions(),
                    QWidget* owner = nullptr);
  ~CFactoryLMToolDlg() override;

  // The picture an indicator shows for a bit value, as the window draws it.
  QImage IndicatorImage(int id, bool on) const;
  // The status the indicators show now.
  std::uint32_t ShownStatus() const { return shownStatus_; }
  Connection ConnectionState() const { return connection_; }
  bool IsMonitorRunning() const { return monitor_.IsRunning(); }
  std::uint64_t MonitorReadings() const { return monitor_.ReadingsTaken(); }
  bool IsReconnecting() const { return IsTimerActive(kReconnectTimer); }
  bool IsApplicationRunning() const { return application_.IsRunning(); }
  bool IsAllAdjustmentRunning() const { return sequenceRunning_ > 0; }
  const std::string& SelectedApplication() const { return selectedApplication_.Get(); }

 protected:
  void OnInitDialog() override;
  void OnTimer(int timerId) override;
  void OnUserMessage(int message, std::int64_t wParam, std::int64_t lParam) override;
  // Enter and Escape do nothing; the frame's close button closes.
  void OnOK() override {}
  void OnCancel() override;
  void OnDestroy() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void DeclareControls();
  void LoadPictures();
  void ShowIndicators(std::uint32_t status);
  void ShowDeviceLine();
  void ShowStatusLine(const std::string& text);

  void StartMonitor();
  void StopMonitor();
  void StartReconnect();
  void StopReconnect();
  void ReconnectTick();
  void LoseConnection();
  void DeviceArrived();

  void AllAdjustment();
  bool RunStep(const ServiceFunctions::RunnerStep& step);
  bool LightAdjustment();
  void Motor();
  void GoToApplication();
  void SelectApp();
  void ApplicationEnded();
  void Close();
  // Runs a step with the monitor stopped; the monitor comes back afterwards
  // when the window still has the scanner.
  template <class Step>
  void WithMonitorStopped(Step step);

  CScanner& scanner_;
  FactoryFunctions functions_;
  factory::SensorMonitor monitor_;
  factory::ApplicationProcess application_;
  CVxeArchiveString selectedApplication_;
  ui::DeviceChangeWatch watch_;
  ui::ClockDeadline reconnectDeadline_;
  Connection connection_ = Connection::NotConnected;
  bool reconnectSwitch_ = false;
  bool stepRunning_ = false;
  // The last device change seen while a step ran.
  enum class Change { None, Removal, Arrival };
  Change lastChangeInStep_ = Change::None;
  int runNumber_ = 0;
  int sequenceRunning_ = 0;
  std::uint32_t shownStatus_ = 0;
  std::array<std::array<QImage, 2>, 6> pictures_{};  // [indicator][on]
};
