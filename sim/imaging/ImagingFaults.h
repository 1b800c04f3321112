#pragma once

#include <array>
#include <cstdint>

namespace sim {

// Faults of the sensors and the paper path inside the imaging model. They
// are part of the situation around the scanner (a broken LED stays broken
// until someone repairs it), so the state file keeps them.
struct Faults {
  std::array<std::array<bool, 3>, 2> deadLed{};  // [side][colour red, green, blue]: LED gives no light
  std::array<bool, 2> sensorDisconnected{};      // [side]: no signal at all, output 0
  std::array<bool, 2> glassCovered{};            // [side]: sensor sees a dark cover
  std::uint32_t stuckOnBits = 0;                 // sensor status bits that always read 1
  std::uint32_t stuckOffBits = 0;                // sensor status bits that always read 0
  bool noisyUltrasonic = false;                  // high noise, jittering level
  std::array<float, 2> darkExcess{};             // [side]: added to every pixel's dark signal (input units)

  bool operator==(const Faults&) const = default;
};

}  // namespace sim
