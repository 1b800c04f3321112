/*
 * Offers each command to the command groups in a fixed order and stops at the first group that
 * claims it; unclaimed commands become check conditions.
 */
#include "sim/Firmware.h"

#include "sim/CalibrationCommands.h"
#include "sim/DeviceCheck.h"
#include "sim/FlashCommands.h"
#include "sim/IdentityCommands.h"
#include "sim/MechanicsCommands.h"
#include "sim/MemoryCommands.h"
#include "sim/ProgramCommands.h"
#include "sim/ScanCommands.h"
#include "sim/ServiceCommands.h"

namespace sim {

void Firmware::Execute(CommandContext& context) {
  if (IdentityCommands::Execute(context) || ProgramCommands::Execute(context) || FlashCommands::Execute(context) ||
      MemoryCommands::Execute(context) || ServiceCommands::Execute(context) || CalibrationCommands::Execute(context) ||
      MechanicsCommands::Execute(context) || ScanCommands::Execute(context)) {
    return;
  }
  const std::uint8_t opcode = context.request.Opcode();
  // READ(10), SEND(10) and vendor FFh are the commands served by sub-code; in the boot program
  // even these answer invalid operation code.
  const bool family = opcode == 0x28 || opcode == 0x2A || opcode == 0xFF;
  if (context.state.program == Program::Main && family) {
    // A known command with an unknown data type code or sub-command.
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
  throw DeviceCheck(sense::kInvalidOpcode);
}

}  // namespace sim
