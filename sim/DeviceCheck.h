#pragma once

#include <cstddef>
#include <stdexcept>

#include "sim/SenseData.h"

namespace sim {

// Thrown by a command handler to end the command with a check condition.
// `transferred` is what the data phase moved before the failure.
class DeviceCheck : public std::runtime_error {
 public:
  explicit DeviceCheck(SenseData sense, std::size_t transferred = 0)
      : std::runtime_error("check condition"), sense_(sense), transferred_(transferred) {}
  explicit DeviceCheck(SenseCode code) : DeviceCheck(SenseData(code)) {}

  const SenseData& Sense() const { return sense_; }
  std::size_t Transferred() const { return transferred_; }

 private:
  SenseData sense_;
  std::size_t transferred_;
};

}  // namespace sim
