#pragma once

#include <cstdint>

#include "sim/CommandContext.h"

namespace sim {

// Motors, solenoids, LEDs, sensors and the imprinter: the vendor commands
// (FFh) the diagnostic windows use, and OBJECT POSITION (31h).
class MechanicsCommands {
 public:
  static constexpr std::uint32_t kCoverBit = 0x04000000;
  static constexpr std::uint32_t kImprinterCoverBit = 0x00000004;
  static constexpr std::uint32_t kFeedSensorBit = 0x00000100;

  static bool Execute(CommandContext& context);
  // The 32-bit sensor status word of sub-code 52h.
  static std::uint32_t SensorStatus(DeviceState& state, ImagingModel& engine);
  // Before paper moves: a closed cover and a clear path. An armed jam
  // strikes here.
  static void RequireTransportReady(CommandContext& context);
};

}  // namespace sim
