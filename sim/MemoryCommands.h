#pragma once

#include "sim/CommandContext.h"

namespace sim {

// ReadMemory (3Bh) and WriteMemory (3Ch): RAM and registers, with the
// flash visible (read-only) at its own addresses.
class MemoryCommands {
 public:
  static bool Execute(CommandContext& context);
};

}  // namespace sim
