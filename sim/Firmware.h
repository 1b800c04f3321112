#pragma once

#include "sim/CommandContext.h"

namespace sim {

// The scanner's command interpreter: hands a command to the group that
// serves it in the running program (main or boot) and answers the rest as
// the firmware does. Failures are thrown as DeviceCheck.
class Firmware {
 public:
  static void Execute(CommandContext& context);
};

}  // namespace sim
