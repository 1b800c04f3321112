/*
 * Implements the pass-through layer over a list of adapters. Load uses a replaceable loader, or by
 * default builds the bus adapter first and then one adapter for each generic SCSI host.
 * SendCommand runs each request synchronously through Run, which dispatches on the command byte to
 * inquiry, rescan or Execute. Execute checks the block, clears its answer fields and hands the
 * exact data phase to the adapter. The final status is written into the block and returned, and
 * the completion event is set only for execute requests that carry the notify flag.
 */
#include "platform/aspi/PassThrough.h"

#include <algorithm>
#include <mutex>

#include "platform/aspi/BusAdapter.h"
#include "platform/aspi/SgAdapter.h"

namespace platform::aspi {
namespace {

// The adapter id and the adapter count each travel in one byte of the block.
constexpr std::size_t kMaxAdapters = 255;

struct LoaderSlot {
  std::mutex mutex;
  Layer::Loader loader;
};

LoaderSlot& Slot() {
  static LoaderSlot slot;
  return slot;
}

}  // namespace

std::unique_ptr<Layer> Layer::Load() {
  Loader loader;
  {
    auto& slot = Slot();
    std::lock_guard lock(slot.mutex);
    // The loader is copied under the lock and called outside it, so a slow loader does not block
    // SetLoader and a loader that calls SetLoader does not deadlock.
    loader = slot.loader;
  }
  if (loader) {
    return loader();
  }
  return PassThrough::ForSystem(DeviceBus::Instance(), std::make_shared<SgSystem>());
}

void Layer::SetLoader(Loader loader) {
  auto& slot = Slot();
  std::lock_guard lock(slot.mutex);
  slot.loader = std::move(loader);
}

PassThrough::PassThrough(std::vector<std::unique_ptr<Adapter>> adapters) : adapters_(std::move(adapters)) {
  // Adapters past 255 are dropped so that the count cast at inquiry time still fits in a byte.
  if (adapters_.size() > kMaxAdapters) {
    adapters_.resize(kMaxAdapters);
  }
}

std::unique_ptr<PassThrough> PassThrough::ForSystem(DeviceBus& bus, std::shared_ptr<SgSystem> sg) {
  std::vector<std::unique_ptr<Adapter>> adapters;
  adapters.push_back(std::make_unique<BusAdapter>(bus));
  if (sg) {
    for (auto& adapter : SgAdapter::Discover(sg)) {
      adapters.push_back(std::move(adapter));
    }
  }
  return std::make_unique<PassThrough>(std::move(adapters));
}

std::uint32_t PassThrough::GetSupportInfo() {
  // Example: three adapters give (0x01 << 8) | 3 = 0x0103.
  const std::uint32_t status = adapters_.empty() ? kStatusNoAdapters : kStatusDone;
  return (status << 8) | static_cast<std::uint32_t>(adapters_.size());
}

std::uint8_t PassThrough::SendCommand(RequestBlock& request, std::span<std::uint8_t> data, Event* completion) {
  const std::uint8_t status = Run(request, data);
  request[block::kStatus] = status;
  if (request[block::kCommand] == kCommandExecute && (request[block::kFlags] & kFlagEventNotify) != 0 &&
      completion != nullptr) {
    completion->Set();
  }
  return status;
}

std::uint8_t PassThrough::Run(RequestBlock& request, std::span<std::uint8_t> data) {
  // The block reads as pending until SendCommand writes the value returned here, including the
  // early error codes.
  request[block::kStatus] = kStatusPending;
  const std::size_t adapterId = request[block::kAdapter];
  if (adapterId >= adapters_.size()) {
    return kStatusInvalidAdapter;
  }
  Adapter& adapter = *adapters_[adapterId];
  switch (request[block::kCommand]) {
    case kCommandAdapterInquiry: {
      request[block::kAdapterCount] = static_cast<std::uint8_t>(adapters_.size());
      const std::string name = adapter.Name().substr(0, block::kAdapterNameSize);
      // The name field is zero-filled first, so a shorter name ends up NUL-padded. A 16-character
      // name has no terminator.
      std::fill_n(request.begin() + block::kAdapterName, block::kAdapterNameSize, std::uint8_t{0});
      std::copy(name.begin(), name.end(), request.begin() + block::kAdapterName);
      return kStatusDone;
    }
    case kCommandRescanBus:
      adapter.Rescan();
      return kStatusDone;
    case kCommandExecute:
      return Execute(request, adapter, data);
    default:
      return kStatusInvalidCommand;
  }
}

std::uint8_t PassThrough::Execute(RequestBlock& request, Adapter& adapter, std::span<std::uint8_t> data) {
  const std::uint32_t length = DataLength(request);
  const std::uint8_t cdbLength = request[block::kCdbLength];
  const std::uint8_t direction = request[block::kFlags] & (kFlagDataIn | kFlagDataOut);
  // A request is rejected when its data length exceeds the buffer, its command length is 0 or over
  // 16, both direction flags are set, or it has a length but no direction. A direction flag with
  // length 0 is accepted and runs as None.
  if (length > data.size() || cdbLength == 0 || cdbLength > block::kCdbCapacity ||
      direction == (kFlagDataIn | kFlagDataOut) || (direction == 0 && length != 0)) {
    return kStatusInvalidRequest;
  }
  request[block::kAdapterStatus] = kAdapterOk;
  request[block::kTargetStatus] = kTargetGood;
  // Clearing the sense area keeps stale sense from an earlier use of the block from looking like
  // an answer.
  std::fill_n(request.begin() + block::kSense, block::kSenseCapacity, std::uint8_t{0});

  DataDirection dataDirection = DataDirection::None;
  if (length != 0) {
    dataDirection = direction == kFlagDataIn ? DataDirection::FromDevice : DataDirection::ToDevice;
  }
  // The adapter sees exactly the block's data length, not the whole caller buffer.
  adapter.Execute(request, dataDirection, data.first(length));
  if (request[block::kStatus] == kStatusPending) {
    // An adapter that left the request unanswered has failed it.
    request[block::kStatus] = kStatusError;
    request[block::kAdapterStatus] = kAdapterPhaseError;
  }
  return request[block::kStatus];
}

}  // namespace platform::aspi
