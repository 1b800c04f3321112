#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

enum class DataDirection { None, FromDevice, ToDevice };

// What a device answers to one command block.
struct ScsiAnswer {
  enum class Status { Good, CheckCondition, NoDevice };

  Status status = Status::Good;
  // Bytes actually moved in the data phase (for reads: written to the buffer).
  std::size_t transferred = 0;
  // Sense bytes of a check condition, as the device gives them (any length).
  std::vector<std::uint8_t> sense;

  bool Good() const { return status == Status::Good; }
};

// A SCSI-style device as a driver presents it to the host's still-image and
// pass-through services. Real scanners reach these services through SG_IO;
// registered drivers (the virtual scanner) implement this interface.
// Execute may be called from any thread.
class ScsiDevice {
 public:
  virtual ~ScsiDevice() = default;

  // A stable name that identifies the device on this machine.
  virtual std::string InternalName() const = 0;
  // The name the still-image service lists (for example "VEXOR MX-5270A USB").
  virtual std::string FriendlyName() const = 0;

  // For FromDevice, `data` is the buffer to fill (its size is the allocation);
  // for ToDevice it holds the bytes to send; for None it is empty.
  virtual ScsiAnswer Execute(std::span<const std::uint8_t> cdb, DataDirection direction,
                             std::span<std::uint8_t> data) = 0;

  // The name of the device's lock. Two devices with the same lock name are
  // one device reached two ways, and a program that holds the lock of one
  // holds both. A real scanner's lock is its internal name.
  virtual std::string LockName() const { return InternalName(); }

  // The still-image service tells the device when this process has taken
  // its lock and when it is about to let go of it, so that a device whose
  // state is shared between processes can pick it up and hand it back.
  // Neither may throw.
  virtual void Locked() {}
  virtual void Unlocking() {}

  // Driver values reached through still-image escape calls other than the
  // command escape: the driver mode (read 2, write 3) and the link value
  // (0x8001). A driver without them answers nothing / false.
  virtual std::optional<std::uint32_t> ReadDriverValue(std::uint32_t function) {
    (void)function;
    return std::nullopt;
  }
  virtual bool WriteDriverValue(std::uint32_t function, std::uint32_t value) {
    (void)function;
    (void)value;
    return false;
  }
};

}  // namespace platform
