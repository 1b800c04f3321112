#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/Event.h"
#include "platform/aspi/RequestBlock.h"

namespace platform::aspi {

// The SCSI pass-through service as the transport loads it: support
// information and the execution of request blocks.
class Layer {
 public:
  using Loader = std::function<std::unique_ptr<Layer>()>;

  virtual ~Layer() = default;

  // Bits 8..15: kStatusDone, or kStatusNoAdapters; bits 0..7: the number of
  // host adapters.
  virtual std::uint32_t GetSupportInfo() = 0;

  // Runs one request. `data` is the caller's data buffer (the block's data
  // length must fit it). When the block carries kFlagEventNotify the
  // completion event is set once the request has finished. Returns the
  // block's request status: kStatusPending while it is still running (wait
  // for the event), otherwise the final status.
  virtual std::uint8_t SendCommand(RequestBlock& request, std::span<std::uint8_t> data, Event* completion) = 0;

  // The layer as the current loader provides it; nullptr when there is none.
  // By default: the registered devices of DeviceBus::Instance() and the
  // machine's /dev/sg* nodes (see PassThrough).
  static std::unique_ptr<Layer> Load();
  // Replaces the way Load() finds the layer; an empty loader restores the
  // default.
  static void SetLoader(Loader loader);
};

}  // namespace platform::aspi
