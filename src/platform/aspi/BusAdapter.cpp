/*
 * Serves pass-through requests for the devices on a DeviceBus, matching target numbers to device
 * names recorded at the last rescan and looking each name up again on every request. Execute takes
 * the device's lock file without waiting and calls Locked before running the command. It calls
 * Unlocking afterwards, then turns the answer into request status, adapter status, target status
 * and sense bytes. The mutex guards only the name list, so the device call runs outside it.
 */
#include "platform/aspi/BusAdapter.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "platform/sti/DeviceLockFile.h"

namespace platform::aspi {

BusAdapter::BusAdapter(DeviceBus& bus) : bus_(bus) {
  Rescan();
}

// Names are gathered before the mutex is taken, and the list is replaced in one assignment.
// Devices past the sixteenth get no target.
void BusAdapter::Rescan() {
  std::vector<std::string> names;
  for (const auto& device : bus_.Devices()) {
    if (names.size() == kMaxTargets) {
      break;
    }
    names.push_back(device->InternalName());
  }
  std::lock_guard lock(mutex_);
  targets_ = std::move(names);
}

std::string BusAdapter::TargetName(std::size_t target) const {
  std::lock_guard lock(mutex_);
  return target < targets_.size() ? targets_[target] : std::string{};
}

void BusAdapter::Execute(RequestBlock& request, DataDirection direction, std::span<std::uint8_t> data) {
  // A nonzero logical unit and an unknown target both report no device.
  const std::string name = request[block::kLun] == 0 ? TargetName(request[block::kTarget]) : std::string{};
  if (name.empty()) {
    request[block::kStatus] = kStatusNoDevice;
    return;
  }
  const auto device = bus_.Find(name);
  if (!device) {
    request[block::kStatus] = kStatusError;
    request[block::kAdapterStatus] = kAdapterSelectionTimeout;
    return;
  }

  // A device that a program holds through the still-image service is busy
  // for the pass-through path too: each request takes the device's lock
  // for itself, as a still-image call without a lock does.
  sti::DeviceLockFile lock(device->LockName());
  // A zero wait turns a held lock into a busy target at once instead of blocking the request.
  if (sti::Failed(lock.Acquire(std::chrono::milliseconds{0}))) {
    request[block::kStatus] = kStatusError;
    request[block::kTargetStatus] = kTargetBusy;
    return;
  }
  device->Locked();
  ScsiAnswer answer;
  const std::span<const std::uint8_t> cdb(request.data() + block::kCdb, request[block::kCdbLength]);
  try {
    answer = device->Execute(cdb, direction, data);
  } catch (const std::exception&) {
    // Unlocking is called on the exception path too, so every Locked call is paired.
    device->Unlocking();
    request[block::kStatus] = kStatusError;
    request[block::kAdapterStatus] = kAdapterPhaseError;
    return;
  }
  device->Unlocking();

  switch (answer.status) {
    case ScsiAnswer::Status::NoDevice:
      request[block::kStatus] = kStatusError;
      request[block::kAdapterStatus] = kAdapterSelectionTimeout;
      return;
    case ScsiAnswer::Status::CheckCondition: {
      request[block::kStatus] = kStatusError;
      request[block::kTargetStatus] = kTargetCheckCondition;
      // The copy is bounded by the block's sense length, 16 and the device's sense size. Example:
      // sense length 18 with 20 sense bytes from the device copies 16 bytes.
      const std::size_t room = std::min<std::size_t>(request[block::kSenseLength], block::kSenseCapacity);
      std::copy_n(answer.sense.begin(), std::min(room, answer.sense.size()), request.begin() + block::kSense);
      break;
    }
    case ScsiAnswer::Status::Good:
      request[block::kStatus] = kStatusDone;
      request[block::kTargetStatus] = kTargetGood;
      break;
  }
  // This check runs after the switch, so it turns even a Good answer into an error while leaving
  // the target status as set.
  if (answer.transferred > data.size()) {
    // The device claims more bytes than the request had room for.
    request[block::kStatus] = kStatusError;
    request[block::kAdapterStatus] = kAdapterDataOverrun;
  }
}

}  // namespace platform::aspi
