#pragma once

#include <string>

namespace check {

// Where a check reports to: the wizard page that shows it, or the console
// run of lumoctl. Every call may come from the check thread; a window
// implementation queues the call for its user-interface thread.
class CheckReporter {
 public:
  virtual ~CheckReporter() = default;

  // The page's status line shows this text next (texts arrive already
  // localised).
  virtual void AddStatus(const std::string& text) = 0;
  // The result list changed.
  virtual void ResultsChanged() = 0;
  // The check thread has ended with `result` (0 passed).
  virtual void CheckEnded(int result) = 0;
  // A command error the operator must see (its text); the check goes on
  // without waiting for an answer.
  virtual void ShowError(const std::string& text) = 0;
};

// A reporter that drops everything: a check without a page.
class SilentReporter : public CheckReporter {
 public:
  void AddStatus(const std::string&) override {}
  void ResultsChanged() override {}
  void CheckEnded(int) override {}
  void ShowError(const std::string&) override {}
};

}  // namespace check
