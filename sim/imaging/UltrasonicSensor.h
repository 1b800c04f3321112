#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/imaging/Random.h"

namespace sim {

// The ultrasonic double-feed sensor: a transmitter and a receiver on either
// side of the paper path. The reception level falls with the calibration
// value (the drive attenuation, 0..255) and with every sheet between them;
// two sheets with the air gap between them let almost nothing through.
class UltrasonicSensor {
 public:
  static constexpr double kFullScale = 345.0;                                // level with no paper at calibration 0
  static constexpr double kCalibrationSpan = 400.0;                          // calibration value that would silence it
  static constexpr std::array<double, 3> kTransmission = {1.0, 0.55, 0.06};  // 0, 1, 2 sheets
  static constexpr double kLevelNoise = 0.6;
  static constexpr double kNoisyLevelNoise = 18.0;

  explicit UltrasonicSensor(std::uint64_t seed) : rng_(seed) {}

  void SetCalibration(std::uint8_t value) { calibration_ = value; }
  std::uint8_t Calibration() const { return calibration_; }
  // The 64-byte DFD data: the decision target (bytes 6..7) is what the
  // double-feed decision and the adjust value are measured against.
  void SetDfdData(std::span<const std::uint8_t> page);
  std::uint16_t DecisionTarget() const { return decisionTarget_; }
  void SetAdjustMode(bool on) { adjustMode_ = on; }
  bool AdjustMode() const { return adjustMode_; }

  // Expected reception level (not rounded, not clamped) with `sheets` sheets.
  double ExpectedLevel(int sheets) const;
  // Channel 3 of the AD reading: the slow average of the idle reception, half scale.
  std::uint8_t AverageLevel() const;

  std::uint8_t ReadLevel(int sheets, bool noisy);
  std::uint8_t ReadNoise(bool noisy);

  // A sheet (or a double feed) went past the sensor: measure it.
  void MeasureFeed(int sheets, bool noisy);
  std::uint16_t AdjustValue() const { return adjustValue_; }
  bool DoubleFeedDetected() const { return doubleFeed_; }

  std::array<std::uint8_t, 16> AdReading(int sheets, bool feedSensor, bool exitSensor, bool noisy);
  std::array<std::uint8_t, 128> Reading(int sheets, bool noisy);
  std::vector<std::uint8_t> Waveform(std::size_t bytes, int sheets, bool noisy);

 private:
  std::uint8_t calibration_ = 0;
  std::uint16_t decisionTarget_ = 96;
  bool adjustMode_ = false;
  std::uint16_t adjustValue_ = 0;
  bool doubleFeed_ = false;
  Xorshift64 rng_;
};

}  // namespace sim
