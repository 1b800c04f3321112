#pragma once

#include <functional>
#include <string>

#include "check/Check.h"

namespace check {

// The motor check: runs the feed motor, then the separation motor, and
// asks the operator for each whether it moves. It asks questions, so it
// runs on the thread that can ask them (the user-interface thread of the
// wizard, the console in lumoctl), not on a check thread.
class MotorCheck : public Check {
 public:
  static constexpr const char* kName = "Motor Check";
  static constexpr const char* kQuestionCaption = "Motor Check";

  // Asks a yes/no question (texts already localised); true for Yes.
  using Question = std::function<bool(const std::string& text, const std::string& caption)>;

  MotorCheck(CScanner& scanner, CResultSet& results, const CheckSettings& settings);
  ~MotorCheck() override;

  std::string GetCheckName() const override { return kName; }

  // The whole check; records "OK" or "NG" and returns true for "OK". A
  // command error is shown through the reporter and recorded "NG"; the
  // commands after it are not sent.
  bool RunMotorCheck(const Question& ask);
};

}  // namespace check
