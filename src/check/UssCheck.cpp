/*
 * Runs the ultrasonic sensor check on the check thread. It reads the judge's limits from the
 * settings, then polls the scanner's ultrasonic data until UssLevelJudge answers pass or fail, a
 * command error is thrown or a stop is requested. Each complete answer is stored under the mutex
 * as the last reading, so the display thread can copy it through LastReading while the loop runs.
 */
#include "check/UssCheck.h"

#include <algorithm>

#include "check/CCheckProcStatusManager.h"
#include "check/UssLevelJudge.h"
#include "link/CCmdError.h"
#include "scanner/CScanner.h"

namespace check {

UssCheck::UssCheck(CScanner& scanner, CResultSet& results, const CheckSettings& settings)
    : Check(scanner, results, settings) {}

UssCheck::~UssCheck() {
  WaitCheckThread();
}

std::optional<UssCheck::Reading> UssCheck::LastReading() const {
  std::lock_guard lock(mutex_);
  return last_;
}

int UssCheck::DoCheck() {
  WaitInterval();
  CUssStatusMessanger status(Reporter());
  status.AddStatusLines({"Ultra-sonic Sensor Check", "Checking sensor."});
  // The settings keys and defaults match the Limits fields one to one; the judge clamps the four
  // level and noise bounds to 0..255.
  UssLevelJudge::Limits limits;
  limits.passTimeMs = GetIniInt("MonitoringTime", 2000);
  limits.failTimeMs = GetIniInt("NgMonitoringTime", 5000);
  limits.passCount = GetIniInt("ChataCount", 10);
  limits.failCount = GetIniInt("NgChataCount", 50);
  limits.levelMin = GetIniInt("Level.Min", 118);
  limits.levelMax = GetIniInt("Level.Max", 255);
  limits.noiseMin = GetIniInt("Noise.Min", 0);
  limits.noiseMax = GetIniInt("Noise.Max", 40);
  UssLevelJudge judge(limits);

  try {
    while (!IsStopRequested()) {
      const CMsgBuffer answer = Scanner().ReadUltrasonicData();
      // A short answer is neither judged nor stored as the last reading.
      if (answer.Size() < kReadingSize) {
        PollPause();
        continue;  // a short answer is simply read again
      }
      Reading reading{};
      std::copy_n(answer.Data(), kReadingSize, reading.begin());
      {
        std::lock_guard lock(mutex_);
        last_ = reading;
      }
      // Only byte 7 (level) and byte 8 (noise) of the 128 are judged.
      switch (judge.Update(reading[kLevelByte], reading[kNoiseByte])) {
        case UssLevelJudge::kPass:
          status.AddStatusLines({"Ultra-sonic Sensor Check", "Completed."});
          WaitInterval();
          return 0;
        case UssLevelJudge::kFail:
          // A failure ends at once, without the "Completed." line and without the closing
          // WaitInterval.
          return -1;
        default:
          break;
      }
      PollPause();
    }
  } catch (const CCmdError& error) {
    Reporter().ShowError(error.GetErrorText());
    return -1;
  }
  // Reached only when a stop was requested, which counts as a failure.
  return -1;
}

}  // namespace check
