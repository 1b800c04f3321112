#pragma once

#include <cstdint>

namespace check {

// Judges the ultrasonic sensor's reception level and noise. The sensor
// passes after an unbroken run of in-range readings that lasts longer than
// the pass time and counts more than the pass count; it fails at the first
// reading without a run that comes after both the fail time and the fail
// count have been exceeded. Time is the platform clock's.
class UssLevelJudge {
 public:
  struct Limits {
    int passTimeMs = 2000;  // "MonitoringTime"
    int passCount = 10;     // "ChataCount"
    int failTimeMs = 5000;  // "NgMonitoringTime"
    int failCount = 50;     // "NgChataCount"
    int levelMin = 118;     // "Level.Min"
    int levelMax = 255;     // "Level.Max"
    int noiseMin = 0;       // "Noise.Min"
    int noiseMax = 40;      // "Noise.Max"
  };

  static constexpr int kPass = 0;
  static constexpr int kFail = -1;
  static constexpr int kGoOn = 1;

  // The four bounds are clamped to 0..255.
  explicit UssLevelJudge(const Limits& limits);

  // kPass, kFail or kGoOn.
  int Update(std::uint8_t level, std::uint8_t noise);
  int Update(std::uint8_t level, std::uint8_t noise, std::uint64_t nowMs);

 private:
  std::uint64_t runStart_ = 0;  // 0: no run
  std::uint64_t runCount_ = 0;
  std::uint64_t firstTick_ = 0;
  std::uint64_t total_ = 0;
  Limits limits_;
};

}  // namespace check
