#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "adjust/AdjustmentRecord.h"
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
//
// With a report asked for (EnableReport), the worker also records the
// sensor's lines before and after the work, and the window stays open when
// the work ends: "Save report..." writes the adjustment report, "Close"
// (or Escape) closes it with the same result.
class CAdjustmentDlg : public kit::Dialog {
 public:
  static constexpr int kProgressText = 1110;
  static constexpr int kSaveReport = 1120;
  static constexpr int kClose = 1121;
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

  // `operation` names the work in the report ("Sensor Adjustment").
  void EnableReport(AdjustmentRecord::Kind kind, std::string operation);
  // What the worker recorded (after the work ended).
  const std::optional<AdjustmentRecord>& Record() const { return record_; }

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
    // The last text shown (the error of a failed run); worker thread.
    std::string LastMessage() const { return lastMessage_; }

   private:
    CAdjustmentDlg& window_;
    std::string lastMessage_;
  };

  void ShowLastProgress();
  void Work();
  void ShowEnd();
  void SaveReport();
  void ArmFeedTimer();

  CScanner& scanner_;
  WindowHost host_{*this};
  AdjustmentRun run_;
  WorkerJob worker_;
  std::uint64_t feedDeadline_ = 0;
  std::optional<AdjustmentRecord::Kind> reportKind_;
  std::string reportOperation_;
  std::optional<AdjustmentRecord> record_;  // written by the worker, read after it ended
  bool ended_ = false;                      // the work ended; the window waits for Close
};
