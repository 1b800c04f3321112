#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "sim/DeviceState.h"
#include "sim/Request.h"
#include "sim/imaging/ImagingModel.h"

namespace sim {

// What a command handler works with: the device, the command, the logical
// time, and what it reports back (data moved, a restart to perform).
struct CommandContext {
  DeviceState& state;
  ImagingModel& engine;
  const Request& request;
  std::uint64_t now = 0;
  std::size_t transferred = 0;
  std::optional<RestartRequest> restart;
};

}  // namespace sim
