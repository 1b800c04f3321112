/*
 * Serves one opened still-image device. Each public call takes the handle's mutex and checks
 * through the bus that the same device object is still listed. It then works under the device's
 * lock file, borrowing that lock for the one call when the handle does not hold it. Escape calls
 * either carry a SCSI command, with the status block and data area in the caller's buffers, or
 * read or write a four-byte driver value. Sense from a failed command stays in keptSense_ for the
 * next REQUEST SENSE; any other command drops it.
 */
#include "platform/sti/StillImageDevice.h"

#include <algorithm>
#include <exception>

namespace platform::sti {
namespace {

// Opcode of the SCSI REQUEST SENSE command, compared against the first CDB byte.
constexpr std::uint8_t kRequestSense = 0x03;

// Sense keys and codes the driver reports itself when a device misbehaves.
constexpr std::uint8_t kSenseKeyAbortedCommand = 0x0B;
constexpr std::uint8_t kAscInternalTargetFailure = 0x44;
constexpr std::uint8_t kAscDataPhaseError = 0x4B;

// Fixed-format sense data (18 bytes) with the given key and code.
std::vector<std::uint8_t> DriverSense(std::uint8_t key, std::uint8_t asc) {
  // Byte 0 = 0x70 marks fixed-format current-error sense. Byte 7 is the additional length, 10, so
  // the whole block is 8 + 10 = 18 bytes. The key goes in byte 2 and the additional sense code in
  // byte 12.
  std::vector<std::uint8_t> sense(18, 0);
  sense[0] = 0x70;
  sense[2] = key;
  sense[7] = 10;
  sense[12] = asc;
  return sense;
}

// Zeroes the part of a read's data area that the device did not deliver.
void ClearUndelivered(std::span<std::uint8_t> incoming, std::size_t transferred) {
  // Example: a 512-byte area with 100 bytes transferred has bytes 100 to 511 zeroed; a transfer at
  // or above the size leaves the area alone.
  if (transferred < incoming.size()) {
    std::fill(incoming.begin() + static_cast<std::ptrdiff_t>(transferred), incoming.end(), std::uint8_t{0});
  }
}

}  // namespace

StillImageDevice::StillImageDevice(DeviceBus& bus, std::shared_ptr<ScsiDevice> device, std::uint32_t mode)
    : bus_(bus),
      device_(std::move(device)),
      internalName_(device_->InternalName()),
      mode_(mode),
      lock_(device_->LockName()) {}

StillImageDevice::~StillImageDevice() {
  // Holding the mutex lets a call in progress finish before the lock is released; a handle that
  // never locked gets kNotLocked, which is dropped.
  std::lock_guard guard(mutex_);
  LetGo();
}

Result StillImageDevice::TakeLock(std::chrono::milliseconds timeout) {
  // The device is told only on the step from not held to held, so taking a lock already held does
  // not notify it again.
  const bool wasHeld = lock_.Held();
  const Result result = lock_.Acquire(timeout);
  if (Succeeded(result) && !wasHeld) {
    device_->Locked();
  }
  return result;
}

Result StillImageDevice::LetGo() {
  if (!lock_.Held()) {
    return kNotLocked;
  }
  // The device hears this while the handle still owns the lock, before the lock file is released.
  device_->Unlocking();
  return lock_.Release();
}

std::shared_ptr<ScsiDevice> StillImageDevice::PresentDevice() const {
  auto listed = bus_.Find(internalName_);
  // Compares identity, not name: a device that came back under the same internal name is a new
  // object and counts as gone.
  return listed == device_ ? listed : nullptr;
}

Result StillImageDevice::LockDevice(std::chrono::milliseconds timeout) {
  std::lock_guard guard(mutex_);
  if (!PresentDevice()) {
    return kDeviceNotConnected;
  }
  return TakeLock(timeout);
}

Result StillImageDevice::UnLockDevice() {
  std::lock_guard guard(mutex_);
  return LetGo();
}

bool StillImageDevice::HoldsLock() const {
  std::lock_guard guard(mutex_);
  return lock_.Held();
}

std::optional<long> StillImageDevice::BusyHolder() const {
  std::lock_guard guard(mutex_);
  return lock_.BusyHolder();
}

template <typename Call>
Result StillImageDevice::OnLockedDevice(Call&& call) {
  std::lock_guard guard(mutex_);
  const auto device = PresentDevice();
  if (!device) {
    return kDeviceNotConnected;
  }
  // With a zero timeout, a lock held elsewhere fails at once instead of waiting. That timeout is
  // reported as kDeviceBusy; other lock failures pass through unchanged.
  const bool borrowLock = !lock_.Held();
  if (borrowLock) {
    if (const Result locked = TakeLock(std::chrono::milliseconds{0}); Failed(locked)) {
      return locked == kLockTimeout ? kDeviceBusy : locked;
    }
  }
  const Result result = call(*device);
  if (borrowLock) {
    // The release result is dropped so the caller sees the command's result.
    LetGo();
  }
  return result;
}

Result StillImageDevice::Escape(std::uint32_t function, std::span<const std::uint8_t> input,
                                std::span<std::uint8_t> output, std::uint32_t& returned) {
  returned = 0;
  return OnLockedDevice([&](ScsiDevice& device) {
    if (function != kEscapeScsiCommand) {
      return DriverValue(device, function, input, output, returned);
    }
    // The status block comes first in the single output buffer and the rest is the data area. An
    // output shorter than the block all goes to the status part and leaves the data area empty.
    const std::size_t status = std::min(output.size(), escape::kStatusBlockSize);
    return ScsiCommand(device, input, output.first(status), output.subspan(status), returned);
  });
}

Result StillImageDevice::ScsiEscape(std::span<const std::uint8_t> input, std::span<std::uint8_t> statusArea,
                                    std::span<std::uint8_t> dataArea, std::uint32_t& returned) {
  returned = 0;
  return OnLockedDevice([&](ScsiDevice& device) { return ScsiCommand(device, input, statusArea, dataArea, returned); });
}

Result StillImageDevice::ScsiCommand(ScsiDevice& device, std::span<const std::uint8_t> input,
                                     std::span<std::uint8_t> statusArea, std::span<std::uint8_t> dataArea,
                                     std::uint32_t& returned) {
  // Only handles created with the data bit may send commands: kModeData and kModeStatusAndData
  // pass, kModeStatus alone is refused.
  if ((mode_ & kModeData) == 0) {
    return kAccessDenied;
  }
  const auto request = DecodeScsiEscape(input, statusArea, dataArea);
  if (!request) {
    return kInvalidArgument;
  }
  // The data area is the caller's buffer: only what the device did not
  // deliver is cleared, after the command, so a read is not written twice.
  std::fill(request->statusBlock.begin(), request->statusBlock.end(), std::uint8_t{0});
  // Counts the whole data area even before the command runs, since whatever the device does not
  // fill is zeroed below.
  returned = static_cast<std::uint32_t>(escape::kStatusBlockSize + request->incoming.size());

  // Kept sense answers a REQUEST SENSE only when some is kept and the command reads. Otherwise the
  // command goes to the device, and the kept sense is dropped as after any other command.
  if (request->cdb[0] == kRequestSense && AnswerKeptSense(*request)) {
    WriteLittle32(request->statusBlock, 0, escape::kStatusCompleted);
    return kOk;
  }
  keptSense_.reset();

  ScsiAnswer answer;
  // For a given direction only one of the two spans carries data, so the larger size is the
  // transfer limit.
  const std::size_t dataSize = std::max(request->incoming.size(), request->outgoing.size());
  try {
    // Outgoing bytes sit in the caller's read-only input buffer; the device
    // gets its own copy of them.
    std::span<std::uint8_t> data = request->incoming;
    std::vector<std::uint8_t> outgoing;
    if (request->direction == DataDirection::ToDevice) {
      outgoing.assign(request->outgoing.begin(), request->outgoing.end());
      data = outgoing;
    }
    answer = device.Execute(request->cdb, request->direction, data);
  } catch (const std::exception&) {
    // A device that throws becomes a failed command with driver sense, and kOk is returned. The
    // caller reads the failure from the status block and fetches the reason with REQUEST SENSE.
    std::fill(request->incoming.begin(), request->incoming.end(), std::uint8_t{0});
    keptSense_ = DriverSense(kSenseKeyAbortedCommand, kAscInternalTargetFailure);
    WriteLittle32(request->statusBlock, 0, escape::kStatusFailed);
    return kOk;
  }
  ClearUndelivered(request->incoming, answer.transferred);

  if (answer.status == ScsiAnswer::Status::NoDevice) {
    return kDeviceNotConnected;
  }
  // A device claiming more bytes than the area holds is reported as a data phase error, which
  // takes precedence over its own sense.
  if (answer.transferred > dataSize) {
    keptSense_ = DriverSense(kSenseKeyAbortedCommand, kAscDataPhaseError);
  } else if (answer.status == ScsiAnswer::Status::CheckCondition) {
    keptSense_ = std::move(answer.sense);
  }
  // Any kept sense, even an empty vector from a check condition, marks the command failed.
  WriteLittle32(request->statusBlock, 0, keptSense_ ? escape::kStatusFailed : escape::kStatusCompleted);
  return kOk;
}

bool StillImageDevice::AnswerKeptSense(const ScsiEscapeRequest& request) {
  if (!keptSense_ || request.direction != DataDirection::FromDevice) {
    return false;
  }
  // Example: 18 bytes of sense into a 252-byte area copies all 18 and zeroes the other 234; into
  // an 8-byte area only the first 8 go. The sense is then dropped, so a second REQUEST SENSE goes
  // to the device.
  const std::size_t count = std::min(request.incoming.size(), keptSense_->size());
  std::copy_n(keptSense_->begin(), count, request.incoming.begin());
  ClearUndelivered(request.incoming, count);
  keptSense_.reset();
  return true;
}

Result StillImageDevice::DriverValue(ScsiDevice& device, std::uint32_t function, std::span<const std::uint8_t> input,
                                     std::span<std::uint8_t> output, std::uint32_t& returned) {
  try {
    // The buffer sizes choose the direction. Empty input with at least four output bytes is a
    // read, and empty output with at least four input bytes is a write. Any other pair, both empty
    // included, falls through to kInvalidArgument.
    if (input.empty() && output.size() >= 4) {
      const auto value = device.ReadDriverValue(function);
      if (!value) {
        return kNotImplemented;
      }
      WriteLittle32(output, 0, *value);
      returned = 4;
      return kOk;
    }
    if (output.empty() && input.size() >= 4) {
      return device.WriteDriverValue(function, ReadLittle32(input, 0)) ? kOk : kNotImplemented;
    }
  } catch (const std::exception&) {
    // Device exceptions become kFailure; returned stays 0 unless a read completed.
    return kFailure;
  }
  return kInvalidArgument;
}

}  // namespace platform::sti
