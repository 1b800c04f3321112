#pragma once

#include "sim/CommandContext.h"

namespace sim {

// The commands that restart the firmware: EnterBootMode (65h),
// ChangeBootMode (66h), Reselect (C7h) and InitializeScanner (FCh).
// EnterBootMode, Reselect and InitializeScanner reset the scanner, which
// drops off the USB bus and comes back; ChangeBootMode jumps into the boot
// program in place, keeping the connection.
class ProgramCommands {
 public:
  static bool Execute(CommandContext& context);
};

}  // namespace sim
