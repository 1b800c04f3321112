#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "link/StiManager.h"
#include "platform/sti/StiResult.h"

// One opened still-image device of the access layer: the device interface
// (used on the apartment thread only), a reference on the manager that keeps
// the apartment alive while the device exists, and the sense data of the
// last failed command. Shared by reference count; the last owner's release
// reaches the service through the apartment.
class StiDevice {
 public:
  static constexpr std::size_t kSenseAreaSize = 64;
  static constexpr std::size_t kSenseLength = 14;
  using SenseBytes = std::array<std::uint8_t, kSenseLength>;

  // Creates the device from its internal name in a mode (request 4).
  static platform::sti::Result Create(const StiManager::Reference& manager, const std::string& internalName,
                                      std::uint32_t mode, std::shared_ptr<StiDevice>& device);

  StiDevice(const StiDevice&) = delete;
  StiDevice& operator=(const StiDevice&) = delete;
  ~StiDevice();

  platform::sti::Result Lock(std::uint32_t timeoutMs);
  // The process that held the device when the last Lock timed out.
  std::optional<long> BusyHolder() const;
  platform::sti::Result Unlock();
  platform::sti::Result Escape(std::uint32_t function, std::span<const std::uint8_t> input,
                               std::span<std::uint8_t> output, std::uint32_t& returned);
  // Escape functions that pass one 32-bit value.
  platform::sti::Result ReadValue(std::uint32_t function, std::uint32_t& value);
  platform::sti::Result WriteValue(std::uint32_t function, std::uint32_t value);

  // One SCSI command through escape function 1, the data carried inside the
  // escape buffers: `incoming` is filled by a read, `outgoing` is sent by a
  // write (at most one of them is non-empty; both empty: no data phase).
  // kOk when the driver reports the command complete. Otherwise a REQUEST
  // SENSE of 14 bytes follows (never a second one when that fails too), its
  // bytes are kept in the sense area and given in `sense`, and the result is
  // kFailure. A CDB of 0 or more than 10 bytes, or data beyond 32 bits of
  // length, gives kInvalidArgument without sending anything.
  platform::sti::Result ExecuteScsi(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> incoming,
                                    std::span<const std::uint8_t> outgoing, SenseBytes& sense);

  // A copy of the sense area (the last failed command's sense first).
  std::array<std::uint8_t, kSenseAreaSize> SenseArea() const;

 private:
  StiDevice(StiManager::Reference manager, std::unique_ptr<platform::sti::StillImageDevice> device);
  // The escape call alone: kOk when the status block reports completion.
  platform::sti::Result Transfer(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> incoming,
                                 std::span<const std::uint8_t> outgoing);

  StiManager::Reference manager_;
  std::unique_ptr<platform::sti::StillImageDevice> device_;
  mutable std::mutex senseMutex_;
  std::array<std::uint8_t, kSenseAreaSize> senseArea_{};
};
