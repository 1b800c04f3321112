#pragma once

#include "sim/CommandContext.h"

namespace sim {

// Flash erase (2Ch), write (2Dh) and read (2Eh) in the address form.
// Erasing and writing are served by the boot program only; reading by both.
// Each takes as long as on the scanner's NOR flash (waited for on the
// platform clock, so a time scale of 0 answers at once).
class FlashCommands {
 public:
  static constexpr std::size_t kMaxTransfer = 0x10000;
  static constexpr std::chrono::milliseconds kBlockEraseTime{1000};
  static constexpr std::chrono::milliseconds kWriteTimePerKiB{5};
  static constexpr std::chrono::milliseconds kReadTimePerKiB{2};

  // The time a transfer of `length` bytes takes at `perKiB`, started KiB counted whole.
  static std::chrono::milliseconds TransferTime(std::size_t length, std::chrono::milliseconds perKiB);

  static bool Execute(CommandContext& context);
};

}  // namespace sim
