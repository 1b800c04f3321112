#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "sim/DeviceState.h"
#include "sim/FlashJournal.h"
#include "sim/Request.h"
#include "sim/imaging/ImagingModel.h"

namespace sim {

// What a command handler works with: the device, the command, the logical
// time, and what it reports back (data moved, a restart to perform, how long
// the scanner works on the command before it answers, the flash change it
// made).
struct CommandContext {
  DeviceState& state;
  ImagingModel& engine;
  const Request& request;
  std::uint64_t now = 0;
  std::size_t transferred = 0;
  std::optional<RestartRequest> restart;
  std::chrono::milliseconds busy{0};
  std::optional<FlashChange> flashChange;
};

}  // namespace sim
