#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/CheckSettings.h"
#include "check/FinalSummary.h"

class CScanner;

namespace check {

// The check wizard without windows, for a production line: the same checks,
// in the same order, with the same frame rules (results, auto-recording,
// the "DFD SUB" switch), one page after the other.
struct RunOptions {
  // Check names passed over as "Ski&p" passes over a page whose check is
  // not running: no entry is recorded for them.
  std::set<std::string> skip;
  // Answers to the motor questions; without one, `ask` is asked.
  std::optional<bool> answers;
  std::function<bool(const std::string& question)> ask;
  // A page's status line changed (the whole text).
  std::function<void(const std::string& checkName, const std::string& status)> status;
  // A command error the operator must see.
  std::function<void(const std::string& checkName, const std::string& text)> error;
  int userLevel = 0;
};

struct PageOutcome {
  std::string checkName;
  bool skipped = false;
  std::string result;      // "OK", "NG", or "" (skipped, no entry)
  std::string lastStatus;  // the status line when the page was left
  double seconds = 0.0;    // real time the page took
};

struct RunOutcome {
  std::string inquiryError;
  std::vector<PageOutcome> pages;
  std::vector<std::string> entries;  // the result list at the end
  FinalCheck::Summary summary;
  bool ok = false;
};

// The checks a wizard for `ultrasonic` has, in page order (the final page
// has no name and is not listed).
std::vector<std::string> CheckNames(bool ultrasonic);

RunOutcome RunWizard(CScanner& scanner, const CheckSettings& settings, const RunOptions& options);

}  // namespace check
