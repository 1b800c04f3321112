#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "check/Check.h"
#include "check/CheckReporter.h"
#include "kit/PropertyPage.h"

// The page all check wizard pages share: the status line, the result list,
// the five summary pictures, "Ski&p", "Retry All" and (motor and CMOS
// pages) "Retry". It owns its check (check/Check.h) with the check thread;
// the check reports through user messages that the page handles on the
// user-interface thread.
class CCheckTemplatePropertyPage : public kit::PropertyPage, public check::CheckReporter {
 public:
  static constexpr kit::DluSize kPageSize{388, 210};
  static constexpr int kStatusLine = 1298;
  static constexpr int kResultList = 1020;
  static constexpr int kSkip = 1165;
  static constexpr int kRetryAll = 1166;
  static constexpr int kRetry = 1167;
  // Summary pictures in the order firmware version, USS, sensor, CMOS,
  // motor; the sensor page numbers them from 1305.
  static constexpr int kFirstSummary = 1300;
  static constexpr int kSensorPageFirstSummary = 1305;
  static constexpr std::array<const char*, 5> kSummaryChecks = {"Firmware Version Check", "USS Check", "Sensor Check",
                                                                "CMOS Check", "Motor Check"};

  // Messages the page posts to itself.
  static constexpr int kMsgCheckEnded = 0x8003;
  static constexpr int kMsgStatus = 0x8004;
  static constexpr int kMsgResults = 0x8005;
  static constexpr int kMsgError = 0x8006;  // a command error to show in a message box

  static constexpr int kMarkSize = 18;  // pixels of the OK / NG marks

  struct Options {
    bool retryButton = false;
    int firstSummary = kFirstSummary;
  };

  CCheckTemplatePropertyPage(std::string caption, std::unique_ptr<check::Check> check, Options options);
  ~CCheckTemplatePropertyPage() override;

  check::Check& GetCheck() { return *check_; }
  const check::Check& GetCheck() const { return *check_; }

  // Activation as the frame does it: the wizard's buttons, ResetResult and
  // the check thread; false when the thread could not be started (the
  // wizard is then ended with Cancel).
  bool ActivateCheck();
  void OnSetActive() override;

  // The next page becomes active (nothing on the last page).
  void GoToNextPage();
  void SkipCheck();
  void RetryAll();
  void Retry();

  // ---- check::CheckReporter (any thread) ----
  void AddStatus(const std::string& text) override;
  void ResultsChanged() override;
  void CheckEnded(int result) override;
  void ShowError(const std::string& text) override;

 protected:
  void OnInitDialog() override;
  void OnCommand(int id, kit::Notify code) override;
  void OnUserMessage(int message, std::int64_t wParam, std::int64_t lParam) override;
  void OnDestroy() override;

  // Rebuilds the result list and the summary pictures.
  void RefreshResults();
  // The mark of a check result: OK for "OK", NG otherwise.
  void SetMark(int pictureId, bool ok);

 private:
  void ShowQueuedStatus();
  void ShowQueuedErrors();

  std::unique_ptr<check::Check> check_;
  Options options_;
  std::mutex mutex_;
  std::vector<std::string> statusTexts_;
  std::vector<std::string> errors_;
};
