#pragma once

#include <atomic>
#include <cstdint>

#include "check/Check.h"

namespace check {

// The sensor and key check: every one of seven inputs of the sensor status
// word must first be seen off (no key pressed, no paper, cover closed:
// phase I) and then each seen on at least once (phase II), filtered
// against key bounce. The scanner's panel blinks an '8' while it runs.
class SensorCheck : public Check {
 public:
  // The inputs watched: bits 31, 30, 29, 28 (keys), 26 (cover), 25 and 24
  // (paper sensors); bit 27 is not one of them.
  static constexpr std::uint32_t kInputMask = 0xF7000000;
  static constexpr const char* kName = "Sensor Check";

  SensorCheck(CScanner& scanner, CResultSet& results, const CheckSettings& settings);
  ~SensorCheck() override;

  std::string GetCheckName() const override { return kName; }
  bool IsAutoAdvance() const override { return true; }
  bool IsAutoRecord() const override { return true; }

  // For the display: the last status word read and the inputs the current
  // phase has confirmed.
  std::uint32_t RawWord() const { return rawWord_.load(); }
  std::uint32_t PassedBits() const { return passedBits_.load(); }
  // 1 while phase I runs, 2 in phase II, 0 otherwise.
  int Phase() const { return phase_.load(); }

  // When the panel still blinks (a check that was stopped), puts the saved
  // digit back and stops the blinking. Best effort: errors are dropped.
  void RestorePanel();

 protected:
  int DoCheck() override;

 private:
  std::uint32_t ReadStatusWord();

  std::atomic<std::uint32_t> rawWord_{0};
  std::atomic<std::uint32_t> passedBits_{0};
  std::atomic<int> phase_{0};
  std::atomic<bool> panelBlinking_{false};
  char savedDigit_ = '0';
};

}  // namespace check
