#pragma once

#include <cstdint>
#include <string>

#include "adjust/AdjustmentRun.h"
#include "base/WorkerJob.h"
#include "kit/Dialog.h"

class CScanner;

// The small "Adjustment" window in which every long adjustment runs. The
// opener chooses the work (some of the runner's fixed operations, or a
// routine of its own); the window runs it on a worker thread, shows the
// scanner's progress texts (with "No.%d" before them in a numbered run),
// feeds paper when the work asks for a sheet, and closes itself when the
// worker ends: 1 after success, 2 after a shown error. Escape or the
// frame's close button ask the work to stop; the window still closes only
// when the worker has ended, and it joins the worker on every path.
class CAdjustmentDlg : public kit::Dialog {
 public:
  static constexpr int kProgressText = 1110;
  static constexpr int kPicture = 2600;
  static constexpr int kProgressTimer = 1;
  static constexpr int kProgressMs = 100;
  static constexpr int kFeedTimer = 300;
  // Worker -> window: start the feed timer (wParam: its period in ms), stop it.
  static constexpr int kStartFeedTimerMessage = 1030;
  static constexpr int kStopFeedTimerMessage = 1031;

  explicit CAdjustmentDlg(CScanner& scanner, QWidget* owner = nullptr);
  ~CAdjustmentDlg() override;

  void SetFlags(const AdjustmentRun::Flags& flags) { run_.SetFlags(flags); }
  void SetRunNumber(std::int32_t runNumber) { run_.SetRunNumber(runNumber); }
  void SetCustomRoutine(AdjustmentRun::CustomRoutine routine) { run_.SetCustomRoutine(std::move(routine)); }

  AdjustmentRun& Run() { return run_; }
  bool IsWorkerRunning() const { return worker_.IsRunning(); }

 protected:
  void OnInitDialog() override;
  void OnTimer(int timerId) override;
  void OnUserMessage(int message, std::int64_t wParam, std::int64_t lParam) override;
  void OnOK() override {}
  void OnCancel() override;
  void OnDestroy() override;

 private:
  // The window's side of the run: message boxes owned by the window, the
  // feed timer through posted messages.
  class WindowHost : public AdjustmentRun::Host {
   public:
    explicit WindowHost(CAdjustmentDlg& window) : window_(window) {}
    void ShowMessage(const std::string& text) override;
    void StartFeedTimer(int periodMs) override;
    void StopFeedTimer() override;

   private:
    CAdjustmentDlg& window_;
  };

  void ShowLastProgress();
  void ArmFeedTimer();

  CScanner& scanner_;
  WindowHost host_{*this};
  AdjustmentRun run_;
  WorkerJob worker_;
  std::uint64_t feedDeadline_ = 0;
};
