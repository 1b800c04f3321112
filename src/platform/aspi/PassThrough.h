#pragma once

#include <memory>
#include <vector>

#include "platform/DeviceBus.h"
#include "platform/aspi/Adapter.h"
#include "platform/aspi/Layer.h"
#include "platform/aspi/SgSystem.h"

namespace platform::aspi {

// The pass-through service over a fixed list of host adapters. Requests run
// to completion inside SendCommand (the completion event is set before it
// returns). Adapter inquiry and rescan are served for every adapter.
class PassThrough : public Layer {
 public:
  explicit PassThrough(std::vector<std::unique_ptr<Adapter>> adapters);

  // Adapter 0 for the devices registered on `bus`, then one adapter per SCSI
  // host of the generic SCSI driver when `sg` is given.
  static std::unique_ptr<PassThrough> ForSystem(DeviceBus& bus, std::shared_ptr<SgSystem> sg);

  std::uint32_t GetSupportInfo() override;
  std::uint8_t SendCommand(RequestBlock& request, std::span<std::uint8_t> data, Event* completion) override;

  std::size_t AdapterCount() const { return adapters_.size(); }

 private:
  std::uint8_t Run(RequestBlock& request, std::span<std::uint8_t> data);
  std::uint8_t Execute(RequestBlock& request, Adapter& adapter, std::span<std::uint8_t> data);

  std::vector<std::unique_ptr<Adapter>> adapters_;
};

}  // namespace platform::aspi
