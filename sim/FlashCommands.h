#pragma once

#include "sim/CommandContext.h"

namespace sim {

// Flash erase (2Ch), write (2Dh) and read (2Eh) in the address form.
// Erasing and writing are served by the boot program only; reading by both.
class FlashCommands {
 public:
  static constexpr std::size_t kMaxTransfer = 0x10000;

  static bool Execute(CommandContext& context);
};

}  // namespace sim
