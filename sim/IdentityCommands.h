#pragma once

#include "sim/CommandContext.h"

namespace sim {

// TEST UNIT READY, REQUEST SENSE, INQUIRY (standard data and the vendor
// page F0h), RECEIVE DIAGNOSTIC RESULTS and the module versions.
class IdentityCommands {
 public:
  // False when the command is not one of these.
  static bool Execute(CommandContext& context);

  static std::vector<std::uint8_t> StandardInquiry(const DeviceState& state);
  static std::vector<std::uint8_t> VendorPage(const DeviceState& state);
};

}  // namespace sim
