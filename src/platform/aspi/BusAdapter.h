#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/DeviceBus.h"
#include "platform/aspi/Adapter.h"

namespace platform::aspi {

// The adapter behind which the devices of registered drivers sit: target n
// is the n-th device the bus listed at the last scan (logical unit 0 only,
// 16 targets at most). A target keeps its device name, so a device that
// goes away and comes back under the same name answers on the same target;
// while it is away its target reports a selection time-out. The bus must
// outlive the adapter.
class BusAdapter : public Adapter {
 public:
  static constexpr std::size_t kMaxTargets = 16;

  explicit BusAdapter(DeviceBus& bus);

  std::string Name() const override { return "Registered"; }
  void Execute(RequestBlock& request, DataDirection direction, std::span<std::uint8_t> data) override;
  void Rescan() override;

 private:
  std::string TargetName(std::size_t target) const;

  DeviceBus& bus_;
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
};

}  // namespace platform::aspi
