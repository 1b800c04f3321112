/*
 * Wraps one still-image device so that every call on it runs on the apartment thread. Each method
 * fills a StiRequest, hands it to the manager's Send, which waits until the request is done, and
 * returns the request's result. Transfer packs a SCSI command and its data into the escape input
 * block and reads the outcome from the status block. ExecuteScsi adds a REQUEST SENSE after a
 * failed command and keeps the last sense in a mutex-guarded area.
 */
#include "link/StiDevice.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/sti/ScsiEscape.h"

namespace sti = platform::sti;
namespace escape = platform::sti::escape;

namespace {

// REQUEST SENSE (opcode 0x03) with an allocation length of 14 in byte 4.
constexpr std::array<std::uint8_t, 6> kRequestSense = {0x03, 0x00, 0x00, 0x00, 0x0E, 0x00};

}  // namespace

sti::Result StiDevice::Create(const StiManager::Reference& manager, const std::string& internalName, std::uint32_t mode,
                              std::shared_ptr<StiDevice>& device) {
  // Cleared first, so the out-parameter is empty on every failure path.
  device.reset();
  if (!manager) {
    return sti::kFailure;
  }
  StiRequest create(StiRequestType::CreateDevice);
  create.name = internalName;
  create.number = mode;
  manager->Send(create);
  if (sti::Failed(create.result) || !create.createdDevice) {
    // A call that reports success yet yields no device still counts as a failure, as kFailure.
    return sti::Failed(create.result) ? create.result : sti::kFailure;
  }
  device.reset(new StiDevice(manager.Share(), std::move(create.createdDevice)));
  return sti::kOk;
}

StiDevice::StiDevice(StiManager::Reference manager, std::unique_ptr<sti::StillImageDevice> device)
    : manager_(std::move(manager)), device_(std::move(device)) {}

StiDevice::~StiDevice() {
  // The device interface is destroyed on the apartment thread.
  StiRequest release(StiRequestType::DeviceRelease);
  // Moving the interface into the request leaves device_ empty and hands the interface to the
  // apartment thread, which destroys it.
  release.releasedDevice = std::move(device_);
  manager_->Send(release);
}

sti::Result StiDevice::Lock(std::uint32_t timeoutMs) {
  StiRequest lock(StiRequestType::DeviceLock);
  lock.device = device_.get();
  lock.number = timeoutMs;
  manager_->Send(lock);
  return lock.result;
}

std::optional<long> StiDevice::BusyHolder() const {
  // Set on the apartment thread before the lock request was answered.
  return device_ ? device_->BusyHolder() : std::nullopt;
}

sti::Result StiDevice::Unlock() {
  StiRequest unlock(StiRequestType::DeviceUnlock);
  unlock.device = device_.get();
  manager_->Send(unlock);
  return unlock.result;
}

sti::Result StiDevice::Escape(std::uint32_t function, std::span<const std::uint8_t> input,
                              std::span<std::uint8_t> output, std::uint32_t& returned) {
  StiRequest call(StiRequestType::DeviceEscape);
  call.device = device_.get();
  call.number = function;
  // The spans point at the caller's buffers; they stay valid because Send returns only after the
  // request is done.
  call.input = input;
  call.output = output;
  manager_->Send(call);
  returned = call.returnedSize;
  return call.result;
}

sti::Result StiDevice::ReadValue(std::uint32_t function, std::uint32_t& value) {
  std::array<std::uint8_t, 4> output{};
  std::uint32_t returned = 0;
  const sti::Result result = Escape(function, {}, output, returned);
  // On failure `value` is left as it was.
  if (sti::Succeeded(result)) {
    value = sti::ReadLittle32(output, 0);
  }
  return result;
}

sti::Result StiDevice::WriteValue(std::uint32_t function, std::uint32_t value) {
  std::array<std::uint8_t, 4> input{};
  sti::WriteLittle32(input, 0, value);
  std::uint32_t returned = 0;
  return Escape(function, input, {}, returned);
}

sti::Result StiDevice::Transfer(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> incoming,
                                std::span<const std::uint8_t> outgoing) {
  // At most one direction may carry data, so the larger size is the one in use. A missing or
  // over-long CDB, data both ways or a length beyond 32 bits returns kInvalidArgument without
  // sending anything.
  const std::size_t length = std::max(incoming.size(), outgoing.size());
  if (cdb.empty() || cdb.size() > escape::kMaxCdbLength || (!incoming.empty() && !outgoing.empty()) ||
      length > std::numeric_limits<std::uint32_t>::max()) {
    return sti::kInvalidArgument;
  }
  const std::uint32_t direction = !incoming.empty()   ? escape::kDirectionFromDevice
                                  : !outgoing.empty() ? escape::kDirectionToDevice
                                                      : escape::kDirectionNone;

  // The data area is at least kMinimumDataArea bytes even when there is nothing or little to send.
  std::vector<std::uint8_t> input(escape::kInputHeaderSize + std::max(outgoing.size(), escape::kMinimumDataArea));
  sti::WriteLittle32(input, escape::kDirectionOffset, direction);
  std::copy(cdb.begin(), cdb.end(), input.begin() + escape::kCdbOffset);
  sti::WriteLittle16(input, escape::kCdbLengthOffset, static_cast<std::uint16_t>(cdb.size()));
  sti::WriteLittle32(input, escape::kDataLengthOffset, static_cast<std::uint32_t>(length));
  std::copy(outgoing.begin(), outgoing.end(), input.begin() + escape::kInputHeaderSize);
  // Incoming data land in the caller's buffer: the escape's output is given
  // as the status block and, apart from it, the data area.
  std::array<std::uint8_t, escape::kStatusBlockSize> status{};
  std::array<std::uint8_t, escape::kMinimumDataArea> noData{};
  StiRequest call(StiRequestType::DeviceScsiEscape);
  call.device = device_.get();
  call.input = input;
  call.output = status;
  // With nothing to receive, a small local buffer stands in as the data area.
  call.outputData = incoming.empty() ? std::span<std::uint8_t>(noData) : incoming;
  manager_->Send(call);
  if (call.result == sti::kDeviceNotConnected) {
    return sti::kDeviceNotConnected;
  }
  if (sti::Failed(call.result)) {
    // On a failed call the receive buffer is zeroed, so the caller never sees partial data.
    std::fill(incoming.begin(), incoming.end(), std::uint8_t{0});
  }
  // Success comes from the first 32-bit word of the status block, not from the call result: a call
  // that succeeds but reports a status other than completed yields kFailure.
  return sti::ReadLittle32(status, 0) == escape::kStatusCompleted ? sti::kOk : sti::kFailure;
}

sti::Result StiDevice::ExecuteScsi(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> incoming,
                                   std::span<const std::uint8_t> outgoing, SenseBytes& sense) {
  const sti::Result result = Transfer(cdb, incoming, outgoing);
  // Success and rejected arguments return without a sense read, because nothing reached the device
  // or nothing went wrong.
  if (result == sti::kOk || result == sti::kInvalidArgument) {
    return result;
  }
  // The sense of this failure is read into a buffer of this call, so that a
  // failure on another thread cannot swap its sense in before the caller
  // builds its error. The REQUEST SENSE is not followed by another one.
  SenseBytes fresh{};
  // The result of this REQUEST SENSE is not checked; if its call fails, Transfer has zeroed
  // `fresh`.
  Transfer(kRequestSense, fresh, {});
  {
    std::lock_guard lock(senseMutex_);
    std::copy(fresh.begin(), fresh.end(), senseArea_.begin());
  }
  sense = fresh;
  // Any failure other than a lost connection reaches the caller as kFailure.
  return result == sti::kDeviceNotConnected ? result : sti::kFailure;
}

// Returns a copy, taken under the lock, of the sense last stored by whichever thread failed most
// recently.
std::array<std::uint8_t, StiDevice::kSenseAreaSize> StiDevice::SenseArea() const {
  std::lock_guard lock(senseMutex_);
  return senseArea_;
}
