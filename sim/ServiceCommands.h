#pragma once

#include "sim/CommandContext.h"

namespace sim {

// READ(10) and SEND(10) of the service data pages (data type 8Ch) and of
// the operator panel (84h), and the adjust value of the last feed (99h).
class ServiceCommands {
 public:
  static bool Execute(CommandContext& context);
};

}  // namespace sim
