#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/DeviceBus.h"
#include "platform/ScsiDevice.h"
#include "platform/sti/DeviceLockFile.h"
#include "platform/sti/ScsiEscape.h"
#include "platform/sti/StiResult.h"

namespace platform::sti {

// Modes a device is created in.
inline constexpr std::uint32_t kModeStatus = 1;
inline constexpr std::uint32_t kModeData = 2;
inline constexpr std::uint32_t kModeStatusAndData = 3;

// One opened still-image device, as the scanner's still-image driver serves
// it: lock and unlock, and escape calls. The driver keeps the sense data of
// a failed command and answers the REQUEST SENSE that follows from it, as a
// USB scanner's driver does; without kept sense REQUEST SENSE goes to the
// device like any other command.
//
// The device it was created for must stay on the bus: once the bus no longer
// lists that same device object (unplugged, restarted), every call fails
// with kDeviceNotConnected. The bus must outlive this object.
class StillImageDevice {
 public:
  StillImageDevice(DeviceBus& bus, std::shared_ptr<ScsiDevice> device, std::uint32_t mode);
  StillImageDevice(const StillImageDevice&) = delete;
  StillImageDevice& operator=(const StillImageDevice&) = delete;
  ~StillImageDevice();

  const std::string& InternalName() const { return internalName_; }
  std::uint32_t Mode() const { return mode_; }

  // The lock is the device's (ScsiDevice::LockName); the device hears when
  // it is taken and before it is let go.
  Result LockDevice(std::chrono::milliseconds timeout);
  Result UnLockDevice();
  bool HoldsLock() const;
  // The process that held the device when the last LockDevice timed out.
  std::optional<long> BusyHolder() const;

  // Function 1 carries one SCSI command (layout in ScsiEscape.h); any other
  // function reads a driver value into a 4-byte output buffer or writes the
  // value of a 4-byte input buffer. `returned` is the number of output bytes
  // written. A handle that does not hold the lock takes it for the one call
  // and fails with kDeviceBusy while someone else holds it.
  Result Escape(std::uint32_t function, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                std::uint32_t& returned);
  // Function 1 with its output buffer in two pieces: the status block and
  // the data area that would follow it. A read lands in `dataArea` directly.
  Result ScsiEscape(std::span<const std::uint8_t> input, std::span<std::uint8_t> statusArea,
                    std::span<std::uint8_t> dataArea, std::uint32_t& returned);

 private:
  // Runs `call` on the present device, holding the lock for the one call when
  // this handle does not hold it.
  template <typename Call>
  Result OnLockedDevice(Call&& call);
  std::shared_ptr<ScsiDevice> PresentDevice() const;
  Result TakeLock(std::chrono::milliseconds timeout);
  Result LetGo();
  Result ScsiCommand(ScsiDevice& device, std::span<const std::uint8_t> input, std::span<std::uint8_t> statusArea,
                     std::span<std::uint8_t> dataArea, std::uint32_t& returned);
  bool AnswerKeptSense(const ScsiEscapeRequest& request);
  static Result DriverValue(ScsiDevice& device, std::uint32_t function, std::span<const std::uint8_t> input,
                            std::span<std::uint8_t> output, std::uint32_t& returned);

  DeviceBus& bus_;
  const std::shared_ptr<ScsiDevice> device_;
  const std::string internalName_;
  const std::uint32_t mode_;

  mutable std::mutex mutex_;  // one call at a time on this handle
  DeviceLockFile lock_;
  std::optional<std::vector<std::uint8_t>> keptSense_;
};

}  // namespace platform::sti
