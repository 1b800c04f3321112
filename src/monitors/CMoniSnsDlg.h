#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/Dialog.h"
#include "monitoring/SensorMonitorLoop.h"

class CScanner;
class CScrollText;
namespace kit {
class CDrawGraph;
class ScrollBar;
}  // namespace kit

// The sensor monitor ("LumoTool"): a worker captures sensor lines again and
// again while the engineer turns gains, offsets and LED values with scroll
// bars bound to the scan settings; every 100 ms the last capture is drawn
// as a graph with maximum, minimum and average per side (and colour).
//
// The capturing is SensorMonitorLoop's: the timer takes the last capture
// from it, asks for the next one and draws; resolution, colour and read mode
// chosen in the window are applied by the loop between two captures. A
// capture that fails shows its text instead of the statistics and the
// monitor goes on. The loop is stopped before the window goes.
class CMoniSnsDlg : public kit::Dialog {
 public:
  static constexpr int kGraph = 1001;
  static constexpr int kFrontStatistics = 1016;
  static constexpr int kBackStatistics = 1017;
  static constexpr int kMonitor = 1009;
  static constexpr int kWithShading = 1010;
  static constexpr int kFeed = 1011;
  static constexpr int kPaperOut = 1012;
  static constexpr int kSaveToFlash = 1036;
  static constexpr int kSaveToFile = 1114;
  static constexpr int kSetLed = 1028;
  static constexpr int kGetLed = 1030;
  static constexpr int kBlack = 1179;
  static constexpr int kGetLedQuality = 1029;
  static constexpr int kResolution = 1231;
  static constexpr int kColour = 1232;
  static constexpr int kSaveLed = 1038;
  static constexpr int kReadLed = 1039;
  static constexpr int kDrawTimer = 1;
  static constexpr int kDrawMs = 100;
  static constexpr std::uint32_t kFullScale = 4096;
  static constexpr int kLineOrder = SensorMonitorLoop::kLineOrder;
  static constexpr int kOptionWhite = SensorMonitorLoop::kOptionWhite;
  static constexpr int kOptionBlack = SensorMonitorLoop::kOptionBlack;

  explicit CMoniSnsDlg(CScanner& scanner, QWidget* owner = nullptr);
  ~CMoniSnsDlg() override;

  bool IsMonitoring() const { return loop_.Running(); }
  bool IsShadingAvailable() const { return loop_.ShadingAvailable(); }
  kit::CDrawGraph& Graph() { return *graph_; }
  // Captures taken and frames drawn since the monitor started.
  std::uint64_t Captures() const { return loop_.Captures(); }
  std::uint64_t FramesDrawn() const { return framesDrawn_; }
  // Time the last frame took to draw, in microseconds.
  std::int64_t LastDrawMicroseconds() const { return lastDrawUs_; }
  CScrollText& ScrollTextOf(int barId);

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;
  void OnTimer(int timerId) override;
  void OnScroll(int id, kit::ScrollCode code, int trackPos) override;
  void OnDestroy() override;

 private:
  struct Bar;
  using Frame = SensorMonitorLoop::Frame;

  void AddBars();
  void BindBars();
  void StartMonitor();
  void StopMonitor();
  void DrawFrame(const Frame& frame);
  void RefreshScrollTexts();
  void ToggleShading();
  void SetLed();
  void GetLed();
  void SaveToFlash();
  void SaveToFile();
  void SaveLed();
  void ReadLed();
  void MoveObject(std::uint8_t function);

  CScanner& scanner_;
  kit::CDrawGraph* graph_ = nullptr;
  std::vector<Bar> bars_;

  bool withShading_ = false;
  std::uint64_t framesDrawn_ = 0;
  std::int64_t lastDrawUs_ = 0;
  SensorMonitorLoop loop_;
};
