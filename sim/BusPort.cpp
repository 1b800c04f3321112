/*
 * Lets the device bus reach a VirtualScanner through a raw pointer that is guarded by a shared
 * mutex. Every forwarding method takes the lock in shared mode, so commands and driver-value calls
 * can run side by side. Disconnect takes it exclusively, so it waits until they all finish and
 * then clears the pointer. After that, Execute answers NoDevice, Locked and Unlocking do nothing,
 * driver reads give nullopt and driver writes give false.
 */
#include "sim/BusPort.h"

#include <mutex>

#include "sim/VirtualScanner.h"

namespace sim {

BusPort::BusPort(VirtualScanner& scanner, std::string internalName, std::string friendlyName, std::string lockName)
    : scanner_(&scanner),
      internalName_(std::move(internalName)),
      friendlyName_(std::move(friendlyName)),
      lockName_(std::move(lockName)) {}

void BusPort::Locked() {
  std::shared_lock lock(mutex_);
  if (scanner_ != nullptr) {
    scanner_->Locked();
  }
}

void BusPort::Unlocking() {
  std::shared_lock lock(mutex_);
  if (scanner_ != nullptr) {
    scanner_->Unlocking();
  }
}

platform::ScsiAnswer BusPort::Execute(std::span<const std::uint8_t> cdb, platform::DataDirection direction,
                                      std::span<std::uint8_t> data) {
  std::shared_lock lock(mutex_);
  if (scanner_ == nullptr) {
    platform::ScsiAnswer answer;
    answer.status = platform::ScsiAnswer::Status::NoDevice;
    return answer;
  }
  return scanner_->Execute(cdb, direction, data);
}

// While the scanner is online, only functions 2 and 0x8001 get an answer; any other function, and
// any call while offline, gives nullopt.
std::optional<std::uint32_t> BusPort::ReadDriverValue(std::uint32_t function) {
  std::shared_lock lock(mutex_);
  if (scanner_ == nullptr || !scanner_->IsOnline()) {
    return std::nullopt;
  }
  switch (function) {
    case 2:
      return 2;  // the driver's transfer mode
    case 0x8001:
      return 0x0200;  // the USB link: high speed
    default:
      return std::nullopt;
  }
}

// Nothing is stored: the call only reports success for function 3 with a value from 0 to 2, and
// only while the scanner is online.
bool BusPort::WriteDriverValue(std::uint32_t function, std::uint32_t value) {
  std::shared_lock lock(mutex_);
  return scanner_ != nullptr && scanner_->IsOnline() && function == 3 && value <= 2;
}

void BusPort::Disconnect() {
  // The exclusive lock waits for every shared holder in Execute, Locked, Unlocking or the
  // driver-value calls to finish, so none of them is still using the pointer once it is cleared.
  std::unique_lock lock(mutex_);
  scanner_ = nullptr;
}

}  // namespace sim
