#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "base/CResultSet.h"
#include "check/CheckReporter.h"
#include "check/CheckSettings.h"

class CScanner;

namespace check {

// How often the loops of the checks look at the scanner and at the stop
// request, in logical milliseconds of the platform clock.
inline constexpr int kPollIntervalMs = 10;

// One check of the check wizard without its window: its name and settings
// section, its check thread (owned here and joined, never left running),
// the stop request that every loop of the check polls, and its entries in
// the shared result list. The wizard page and lumoctl's console run drive
// the same object.
//
// A concrete check must call WaitCheckThread() in its own destructor, so
// that its thread never outlives the members it uses.
class Check {
 public:
  Check(CScanner& scanner, CResultSet& results, const CheckSettings& settings);
  virtual ~Check();
  Check(const Check&) = delete;
  Check& operator=(const Check&) = delete;

  // Before the first StartCheckThread; null reports nowhere.
  void SetReporter(CheckReporter* reporter);

  virtual std::string GetCheckName() const = 0;
  // The settings file section of the check.
  virtual std::string GetSectionName() const { return GetCheckName(); }
  // True: the wizard moves on by itself when the check thread ends.
  virtual bool IsAutoAdvance() const { return false; }
  // True: a check that returns 0 is recorded "OK" by the frame.
  virtual bool IsAutoRecord() const { return false; }

  // ---- the check thread (owner's thread) ----
  // Starts the check thread unless one is held; false when no thread could
  // be started.
  bool StartCheckThread();
  // Asks the running check to stop and waits for its thread; nothing when
  // none is held or a wait is already under way.
  void WaitCheckThread();
  bool HasCheckThread() const { return thread_.joinable(); }
  // "Ski&p": a running check is stopped and recorded "NG" (true); without
  // one nothing happens (false) and the caller moves on.
  bool Skip();

  // ---- inside the check (check thread) ----
  bool IsStopRequested() const { return waiting_.load(); }
  // Sleeps "WaitTime" milliseconds (default 1000) of the check's section,
  // ending early when a stop is requested.
  void WaitInterval();
  // Sleeps one polling interval; false when a stop is requested.
  bool PollPause();

  // ---- results ----
  void ClearAllResults();
  void ResetResult();
  void RecordOK();
  void RecordNG();
  void RecordItem(std::string_view item, std::string_view value);
  bool IsResultNG() const;
  bool AreAllResultsOK() const;

  int GetIniInt(std::string_view key, int defaultValue) const;
  std::string GetIniString(std::string_view key, std::string_view defaultValue) const;

  CScanner& Scanner() { return scanner_; }
  CResultSet& Results() { return results_; }
  const CheckSettings& Settings() const { return settings_; }
  CheckReporter& Reporter() { return *reporter_; }

 protected:
  // The check itself: 0 passed, any other value failed, -1 stopped or failed.
  virtual int DoCheck() { return 0; }

 private:
  // Body of the check thread: runs DoCheck, records and reports the end.
  void RunCheckThread();

  CScanner& scanner_;
  CResultSet& results_;
  const CheckSettings& settings_;
  SilentReporter silent_;
  CheckReporter* reporter_ = &silent_;
  std::thread thread_;
  std::atomic<bool> waiting_{false};
  std::atomic<bool> skip_{false};
};

}  // namespace check
