/*
 * Turns the restart sub-codes into a RestartRequest on the context instead of restarting here. 65h
 * and 66h go to the boot program only from the main program; in the boot program they are accepted
 * and do nothing. C7h and FCh restart into the main program from either program.
 */
#include "sim/ProgramCommands.h"

namespace sim {

bool ProgramCommands::Execute(CommandContext& context) {
  const auto& request = context.request;
  if (request.Opcode() != 0xFF) {
    return false;
  }
  const bool inBoot = context.state.program == Program::Boot;
  std::optional<RestartRequest> restart;
  switch (request.Byte(2)) {
    case 0x65:
      if (!inBoot) {
        restart = RestartRequest{Program::Boot, {}, true};
      }
      break;
    case 0x66:
      if (!inBoot) {
        restart = RestartRequest{Program::Boot, {}, false};
      }
      break;
    case 0xC7:
    case 0xFC:
      restart = RestartRequest{Program::Main, {}, true};
      break;
    default:
      return false;
  }
  // The CDB and data checks follow sub-code recognition, so an unknown sub-code is passed on
  // unchecked.
  request.RequireCdbLength(10);
  request.RequireNoData();
  context.restart = restart;
  return true;
}

}  // namespace sim
