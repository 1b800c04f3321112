#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "sim/imaging/ScanSetup.h"

namespace sim {

// Per-pixel properties of one side's sensor at one resolution. Index x is
// the output pixel across the full sensor width (dummy pixels included).
struct SidePixels {
  std::vector<float> dark;                     // dark signal, input units
  std::vector<float> saturation;               // saturation level, input units
  std::array<std::vector<float>, 3> response;  // input units per LED unit (0 for dummies)
  std::vector<std::uint8_t> segment;           // 0..2: sensor chip of the pixel
  std::vector<int> binStart600;                // first 600 dpi sensor pixel of the bin
  std::vector<int> binEnd600;                  // one past the last
};

struct ResolutionTables {
  int resolution = 0;
  int pixels = 0;
  std::array<SidePixels, 2> sides;
};

// The two contact image sensors: dark signal, saturation and LED response of
// every pixel, seeded so that every virtual scanner of the same seed is the
// same scanner. Constants are chosen so that the tool's adjustments converge
// from their defaults (see the .cpp).
class SensorModel {
 public:
  // The sensor saturates well above the light that the adjustments aim at,
  // and high enough that the LED adjustment's gray targets (the two light
  // groups together at 4/9 of 80 % of saturation, at a gain of 1) leave the
  // gain loop room below its limit; colour (both groups at saturation)
  // leaves it room above its minimum.
  static constexpr double kSaturation = 2850.0;  // input units, mean
  // Light on the brightest front pixel at the kReferenceLed600 values
  // (input units, 600 dpi).
  static constexpr double kReferenceLight = 2000.0;
  static constexpr std::array<double, 3> kReferenceLed600 = {1300.0, 1500.0, 1350.0};
  static constexpr double kTemporalNoise = 0.4;  // input units, per read

  explicit SensorModel(std::uint64_t seed);

  // Tables binned for a resolution (cached).
  const ResolutionTables& Tables(int resolution);
  const std::array<SidePixels, 2>& Native() const { return native_; }

 private:
  void BuildNative(std::uint64_t seed);

  std::array<SidePixels, 2> native_;
  std::map<int, std::unique_ptr<ResolutionTables>> cache_;
};

}  // namespace sim
