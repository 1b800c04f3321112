#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "adjust/DocumentSensorAdjustment.h"
#include "adjust/DokotaiData.h"
#include "adjust/RegistAdjustment.h"
#include "scanner/CMotors.h"

class CScanner;

// Sensor status bits that the feed routines watch.
inline constexpr std::uint32_t kStatusSheetInFeeder = 0x01000000;
inline constexpr std::uint32_t kStatusCoverOpen = 0x04000004;  // either bit
inline constexpr std::uint32_t kFeedSensorMask = 0x00000100;
inline constexpr std::uint32_t kExitSensorMask = 0x02000100;

// Texts of the feed routines and the DFD adjustment, shown as they stand.
inline constexpr const char* kNotPaperText = "Not Paper";
inline constexpr const char* kCoverOpenText = " Cover Open.";
inline constexpr const char* kFeedTimeoutText = " Not Paper or Jam Error or Too Short.";
inline constexpr const char* kDfdFaultText = "DFD Adjustment Fault.";
inline constexpr const char* kStoppedText = "The adjustment was stopped.";

// How the feed loops pace their status polls (platform clock).
inline constexpr int kFeedPollMs = 5;

// What one run of the adjustment runner does, without its window: the work
// of the worker thread (the flag routine or a custom routine), the paper
// feeding with the scanner's motors, and the result. The window
// (CAdjustmentDlg) and `lumoctl adjust` both drive it; the host shows the
// message boxes and runs the feed timer.
class AdjustmentRun {
 public:
  struct Flags {
    bool connectionCheckA = false;
    bool connectionCheckB = false;
    bool registration = false;
    bool doubleFeed = false;
    bool documentBody = false;
    bool clearCounters = false;
  };

  // What the runner's owner provides. Both calls come from the worker
  // thread.
  class Host {
   public:
    virtual ~Host() = default;
    // A message box with `text`; returns when the operator answered it.
    virtual void ShowMessage(const std::string& text) = 0;
    // Starts (message 1030) or stops (message 1031) the feed timer; when it
    // expires the host calls FeedTimerExpired().
    virtual void StartFeedTimer(int periodMs) = 0;
    virtual void StopFeedTimer() = 0;
    // Called at every status poll of the feed loops: a host without a
    // timer of its own checks its feed timer here.
    virtual void OnFeedPoll(AdjustmentRun& /*run*/) {}
  };

  using CustomRoutine = std::function<void(CScanner&)>;

  // Outcome of the double-feed adjustment.
  struct DfdOutcome {
    bool done = false;
    std::uint8_t calibrationValue = 0;  // stage 1's result
    std::uint8_t decisionTarget = 0;    // the last target written
    std::int32_t measured = 0;          // the last adjust value read
    int passes = 0;
  };

  // The motors are created on `scanner` and set up as the window's opening
  // does: speed 300, forward, gray.
  AdjustmentRun(CScanner& scanner, Host& host);
  AdjustmentRun(const AdjustmentRun&) = delete;
  AdjustmentRun& operator=(const AdjustmentRun&) = delete;
  ~AdjustmentRun();

  void SetFlags(const Flags& flags) { flags_ = flags; }
  const Flags& GetFlags() const { return flags_; }
  void SetRunNumber(std::int32_t runNumber) { runNumber_ = runNumber; }
  std::int32_t RunNumber() const { return runNumber_; }
  void SetCustomRoutine(CustomRoutine routine) { custom_ = std::move(routine); }

  // "No.%d\n\n" with the run number when it is not 0, else "".
  std::string Prefix() const;

  // The worker thread's whole work: the custom routine or the flag routine.
  // A command error is shown through the host (localised) and sets the
  // error flag; so does a failure that a feed routine or the DFD adjustment
  // showed, and a stop request that ended the work.
  void Run();

  // 1 when the work ended without a shown error, else 2.
  int Result() const { return error_ ? 2 : 1; }
  bool HasError() const { return error_; }

  // The feed routines (worker thread). 1 when the sheet reached (left) the
  // sensors of `sensorMask`, 0 when a failure was shown or a stop requested.
  int FeedSheet(int timeoutMs, std::uint32_t sensorMask);
  int WaitSheetOut(int timeoutMs, std::uint32_t sensorMask);

  // The double-feed adjustment (worker thread); true when it succeeded,
  // false when it showed a failure.
  bool RunDfdAdjustment();

  // The feed timer expired (host, any thread).
  void FeedTimerExpired() { timeout_ = true; }
  bool IsTimeoutSet() const { return timeout_; }
  // Ends the feed loops as soon as they look again (any thread).
  void RequestStop() { stop_ = true; }
  bool IsStopRequested() const { return stop_; }

  // What the steps of this run found (worker thread's results, read after
  // it ended).
  const std::optional<RegistOutcome>& Registration() const { return registration_; }
  const DfdOutcome& Dfd() const { return dfd_; }

 private:
  enum class Poll { Continue, Done, Failed };
  void FlagRoutine();
  void Fail(const std::string& text);
  void StopMotors();
  std::uint32_t PollStatus();
  bool StopRequestedInLoop();

  CScanner& scanner_;
  Host& host_;
  Flags flags_;
  std::int32_t runNumber_ = 0;
  CustomRoutine custom_;
  bool error_ = false;
  std::atomic<bool> timeout_{false};
  std::atomic<bool> stop_{false};
  CMainMotor mainMotor_;
  CPickMotor pickMotor_;
  std::optional<RegistOutcome> registration_;
  DfdOutcome dfd_;
};
