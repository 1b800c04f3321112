#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/CSumBuf.h"
#include "base/WorkerJob.h"
#include "kit/Dialog.h"
#include "platform/Event.h"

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
// Hand-over: the worker captures one line and counts it as waiting; the
// timer takes it, asks for the next one (capture-wanted event) and draws.
// Resolution, colour and read mode chosen in the window are only pending
// until the worker applies them between two captures, after the timer has
// said so (settings-change event), so a capture and a drawing never see a
// change half-way. A capture that fails shows its text instead of the
// statistics and the monitor goes on. The worker is joined before the
// window goes.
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
  static constexpr int kLineOrder = 16;
  static constexpr int kOptionWhite = 253;
  static constexpr int kOptionBlack = 255;

  explicit CMoniSnsDlg(CScanner& scanner, QWidget* owner = nullptr);
  ~CMoniSnsDlg() override;

  bool IsMonitoring() const { return monitoring_; }
  bool IsShadingAvailable() const { return shadingAvailable_.load(); }
  kit::CDrawGraph& Graph() { return *graph_; }
  // Captures taken and frames drawn since the monitor started.
  std::uint64_t Captures() const { return captures_.load(); }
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
  struct Frame {
    CSumBuf line;
    int samplesPerPixel = 1;
    int rgbValue = kLineOrder;
    std::string error;
  };

  void AddBars();
  void BindBars();
  void StartMonitor();
  void StopMonitor();
  void CaptureLoop();
  bool PendingDiffers() const;
  void ApplyPending();
  void ComputeShadingAvailable();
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

  // Chosen in the window (pending) and in force in the settings (applied).
  std::atomic<int> pendingResolution_{0};
  std::atomic<int> pendingSamples_{1};
  std::atomic<int> pendingOption_{kOptionWhite};
  std::atomic<int> appliedResolution_{0};
  std::atomic<int> appliedSamples_{1};
  std::atomic<int> appliedOption_{kOptionWhite};

  bool monitoring_ = false;
  bool withShading_ = false;
  std::atomic<bool> shadingAvailable_{false};
  std::atomic<bool> stop_{false};
  std::atomic<int> waiting_{0};
  std::atomic<std::uint64_t> captures_{0};
  std::uint64_t framesDrawn_ = 0;
  std::int64_t lastDrawUs_ = 0;
  platform::Event captureWanted_;
  platform::Event settingsChange_;
  std::mutex captureLock_;  // one capture at a time (worker or "Save To File")
  std::mutex frameLock_;    // guards frame_
  Frame frame_;
  WorkerJob worker_;
};
