/*
 * Runs one check's DoCheck on a std::thread, turns exceptions into status text and a -1 result,
 * records OK or NG in the shared result list and tells the reporter; the owner stops the check
 * through WaitCheckThread, whose flag is also the stop request the check polls.
 */
#include "check/Check.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>

#include "check/CheckResults.h"
#include "link/CCmdError.h"
#include "platform/Clock.h"

namespace check {

Check::Check(CScanner& scanner, CResultSet& results, const CheckSettings& settings)
    : scanner_(scanner), results_(results), settings_(settings) {}

Check::~Check() {
  WaitCheckThread();
}

void Check::SetReporter(CheckReporter* reporter) {
  reporter_ = reporter != nullptr ? reporter : &silent_;
}

bool Check::StartCheckThread() {
  // A held thread counts as started; no second thread is created while one is held.
  if (thread_.joinable()) {
    return true;
  }
  try {
    thread_ = std::thread([this] { RunCheckThread(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Check::WaitCheckThread() {
  // The exchange both raises the flag that IsStopRequested reads and lets only the first caller
  // join; the flag drops back once the thread is collected.
  if (!thread_.joinable() || waiting_.exchange(true)) {
    return;
  }
  thread_.join();
  waiting_ = false;
}

bool Check::Skip() {
  // Raised before the wait so that RunCheckThread, seeing the stopped check end with -1, reports
  // -2 and records NG.
  skip_ = true;
  const bool running = thread_.joinable();
  if (running) {
    WaitCheckThread();
  }
  skip_ = false;
  return running;
}

void Check::RunCheckThread() {
  int result = -1;
  try {
    result = DoCheck();
  } catch (const CCmdError& error) {
    reporter_->AddStatus(error.GetErrorText());
    result = -1;
  } catch (const std::exception& error) {
    reporter_->AddStatus(error.what());
    result = -1;
  }
  // A skipped check that returned -1 ends with -2 and NG; 0 records OK only for auto-record
  // checks; any other value records NG.
  if (skip_ && result == -1) {
    result = -2;
    RecordNG();
  } else if (result != 0) {
    RecordNG();
  } else if (IsAutoRecord()) {
    RecordOK();
  }
  reporter_->CheckEnded(result);
}

void Check::WaitInterval() {
  const int waitMs = GetIniInt("WaitTime", 1000);
  const std::uint64_t end = platform::Clock::Now() + static_cast<std::uint64_t>(std::max(waitMs, 0));
  while (!IsStopRequested()) {
    const std::uint64_t now = platform::Clock::Now();
    if (now >= end) {
      break;
    }
    // Sleeps in slices of at most 50 ms so a stop is seen within that time; a 120 ms wait sleeps
    // 50, 50, then 20.
    const auto slice = std::min<std::uint64_t>(end - now, 50);
    platform::Clock::Sleep(std::chrono::milliseconds{static_cast<std::int64_t>(slice)});
  }
}

bool Check::PollPause() {
  platform::Clock::Sleep(std::chrono::milliseconds{kPollIntervalMs});
  return !IsStopRequested();
}

void Check::ClearAllResults() {
  results_.Clear();
  reporter_->ResultsChanged();
}

void Check::ResetResult() {
  check::ResetResult(results_, GetCheckName());
  reporter_->ResultsChanged();
}

void Check::RecordOK() {
  RecordResult(results_, GetCheckName(), kOK);
  reporter_->ResultsChanged();
}

void Check::RecordNG() {
  RecordResult(results_, GetCheckName(), kNG);
  reporter_->ResultsChanged();
}

void Check::RecordItem(std::string_view item, std::string_view value) {
  check::RecordItem(results_, GetCheckName(), item, value);
  reporter_->ResultsChanged();
}

bool Check::IsResultNG() const {
  return ResultOf(results_, GetCheckName()) == std::optional<std::string>(kNG);
}

bool Check::AreAllResultsOK() const {
  return check::AreAllResultsOK(results_);
}

int Check::GetIniInt(std::string_view key, int defaultValue) const {
  return settings_.GetInt(GetSectionName(), key, defaultValue);
}

std::string Check::GetIniString(std::string_view key, std::string_view defaultValue) const {
  return settings_.GetString(GetSectionName(), key, defaultValue);
}

}  // namespace check
