#pragma once

#include "sim/CommandContext.h"

namespace sim {

// Vendor commands (FFh) that read and store calibration values: DFD data,
// registration ("resist") data, feed and document sensor values, and the
// configuration values of sub-code 80h.
class CalibrationCommands {
 public:
  static bool Execute(CommandContext& context);
};

}  // namespace sim
