/*
 * Runs the two-phase sensor and key check on the check thread. The panel digit is saved and the
 * panel switched to '8'. Phase 1 waits until every bit of kInputMask reads steadily clear; phase 2
 * waits until each bit has read steadily set at least once. Both phases use one KeyFilter, with
 * phase_, rawWord_ and passedBits_ holding the progress between readings. RestorePanel writes the
 * saved digit back at most once.
 */
#include "check/SensorCheck.h"

#include "check/CCheckProcStatusManager.h"
#include "check/CheckResults.h"
#include "check/KeyFilter.h"
#include "link/CCmdError.h"
#include "scanner/CScanner.h"

namespace check {

SensorCheck::SensorCheck(CScanner& scanner, CResultSet& results, const CheckSettings& settings)
    : Check(scanner, results, settings) {}

SensorCheck::~SensorCheck() {
  WaitCheckThread();
}

void SensorCheck::RestorePanel() {
  // exchange clears the flag and reports whether it was set, so only one caller writes the digit
  // back.
  if (!panelBlinking_.exchange(false)) {
    return;
  }
  try {
    Scanner().WritePanelData(false, savedDigit_);
  } catch (const CCmdError&) {
    // The scanner is gone; its panel shows what it shows.
  }
}

std::uint32_t SensorCheck::ReadStatusWord() {
  const std::uint32_t word = Scanner().GetSensorStatus();
  rawWord_ = word;
  return word;
}

int SensorCheck::DoCheck() {
  rawWord_ = 0;
  passedBits_ = 0;
  WaitInterval();
  CKeyDetectedStatusMessanger status(Reporter());
  try {
    const std::uint8_t digit = Scanner().ReadPanelData();
    // A panel byte that is not an ASCII digit is saved as '0'.
    savedDigit_ = digit >= '0' && digit <= '9' ? static_cast<char>(digit) : '0';
    Scanner().WritePanelData(true, '8');
    panelBlinking_ = true;

    status.AddStatusLines({"Sensor Check I", "Do not touch keys. Remove paper. Close cover."});
    KeyFilter filter(static_cast<std::uint32_t>(GetIniInt("MonitoringTime", 1000)),
                     static_cast<std::uint32_t>(GetIniInt("ChataCount", 5)));

    phase_ = 1;
    for (;;) {
      if (IsStopRequested()) {
        phase_ = 0;
        return -1;
      }
      // Phase 1 feeds the inverted word, so a bit is confirmed once it has stayed clear long
      // enough.
      passedBits_ = filter.Update(~ReadStatusWord());
      if ((passedBits_ & kInputMask) == kInputMask) {
        break;
      }
      PollPause();
    }
    status.AddStatusLines({"Sensor Check I", "Completed."});
    RecordItem("Sensor Off check", kOK);
    WaitInterval();
    rawWord_ = 0;
    passedBits_ = 0;
    status.AddStatusLines({"Sensor Check II", "Checking keys and sensors."});

    phase_ = 2;
    // The filter is reused. Its first raw reading resets every bit that still reads clear, so each
    // bit must be held set afresh to meet the thresholds.
    std::uint32_t accumulated = 0;
    for (;;) {
      if (IsStopRequested()) {
        phase_ = 0;
        return -1;
      }
      // Confirmations are ORed together, so each bit needs to be held only once, not all of them
      // at the same time.
      accumulated |= filter.Update(ReadStatusWord());
      passedBits_ = accumulated;
      if ((accumulated & kInputMask) == kInputMask) {
        break;
      }
      PollPause();
    }
    phase_ = 0;
    status.AddStatusLines({"Sensor Check II", "Completed."});
    RecordItem("Sensor ON check", kOK);
    Scanner().WritePanelData(false, savedDigit_);
    panelBlinking_ = false;
  } catch (const CCmdError& error) {
    // panelBlinking_ stays set on this path, so RestorePanel still writes the saved digit back.
    phase_ = 0;
    Reporter().ShowError(error.GetErrorText());
    return -1;
  }
  WaitInterval();
  rawWord_ = 0;
  passedBits_ = 0;
  return 0;
}

}  // namespace check
