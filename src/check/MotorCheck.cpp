/*
 * Runs the motor check on the calling thread. Each motor is driven in turn, the operator is asked
 * through the callback while it runs, and then it is stopped. One OK or NG is recorded for the
 * whole check.
 */
#include "check/MotorCheck.h"

#include "base/Localisation.h"
#include "check/CCheckProcStatusManager.h"
#include "link/CCmdError.h"
#include "scanner/CScanner.h"

namespace check {

MotorCheck::MotorCheck(CScanner& scanner, CResultSet& results, const CheckSettings& settings)
    : Check(scanner, results, settings) {}

MotorCheck::~MotorCheck() {
  WaitCheckThread();
}

bool MotorCheck::RunMotorCheck(const Question& ask) {
  CMotorCheckStatusMessanger status(Reporter());
  const std::string caption = LocText(kQuestionCaption);
  bool passed = false;
  try {
    status.AddStatusLines({"Feed motor check."});
    Scanner().DriveMainMotor(600, false, true);
    // The question is asked while the feed motor runs, and the motor is stopped only after the
    // answer. Both questions are asked even after a No, unless a command error ends the sequence.
    const bool feedMoves = ask(LocText("Feed motor moving?"), caption);
    Scanner().DriveMainMotor(0, false, false);
    Scanner().DrivePickMotor(300, true, false);
    const bool separationMoves = ask(LocText("Separation motor moving?"), caption);
    Scanner().DrivePickMotor(0, false, false);
    WaitInterval();
    // OK needs a Yes to both questions.
    passed = feedMoves && separationMoves;
  } catch (const CCmdError& error) {
    Reporter().ShowError(error.GetErrorText());
    passed = false;
  }
  if (passed) {
    RecordOK();
  } else {
    RecordNG();
  }
  return passed;
}

}  // namespace check
