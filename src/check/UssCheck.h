#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

#include "check/Check.h"

namespace check {

// The ultrasonic double-feed sensor check: reads the sensor's data page
// until its reception level and noise have stayed in their windows long
// enough (UssLevelJudge). Only scanners with the sensor have it.
class UssCheck : public Check {
 public:
  static constexpr const char* kName = "USS Check";
  static constexpr std::size_t kReadingSize = 128;
  static constexpr std::size_t kLevelByte = 7;
  static constexpr std::size_t kNoiseByte = 8;
  static constexpr std::size_t kFlagsByte = 42;
  static constexpr std::uint8_t kFlagByLevel = 0x04;
  static constexpr std::uint8_t kFlagDetect = 0x08;

  using Reading = std::array<std::uint8_t, kReadingSize>;

  UssCheck(CScanner& scanner, CResultSet& results, const CheckSettings& settings);
  ~UssCheck() override;

  std::string GetCheckName() const override { return kName; }
  bool IsAutoAdvance() const override { return true; }
  bool IsAutoRecord() const override { return true; }

  // The last complete reading, for the display.
  std::optional<Reading> LastReading() const;

 protected:
  int DoCheck() override;

 private:
  mutable std::mutex mutex_;
  std::optional<Reading> last_;
};

}  // namespace check
