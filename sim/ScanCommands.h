#pragma once

#include "sim/CommandContext.h"

namespace sim {

// The scan commands: measurement unit, SET WINDOW, the scan mode pages,
// the sensor setting and light adjustment pages, SCAN and the image reads.
// The pages go to the scan engine, which produces the image data.
class ScanCommands {
 public:
  static bool Execute(CommandContext& context);
  // The analog front end register block of vendor sub-code 10h.
  static std::array<std::uint8_t, 32> AnalogFrontEndBlock(const ImagingModel& engine);
};

}  // namespace sim
