#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/ScsiDevice.h"
#include "platform/aspi/RequestBlock.h"

namespace platform::aspi {

// One host adapter of the pass-through service with the targets behind it.
class Adapter {
 public:
  virtual ~Adapter() = default;

  // Up to 16 characters, shown in the adapter inquiry.
  virtual std::string Name() const = 0;

  // Carries out one checked execute request for the block's target and
  // logical unit: `data` is exactly the data phase (empty without one).
  // Sets the request status, the adapter and target status and the sense
  // area (at most the block's sense length, 16 bytes at most).
  virtual void Execute(RequestBlock& request, DataDirection direction, std::span<std::uint8_t> data) = 0;

  // Looks for the targets behind the adapter again.
  virtual void Rescan() = 0;
};

}  // namespace platform::aspi
