#pragma once

#include <shared_mutex>
#include <string>

#include "platform/ScsiDevice.h"

namespace sim {

class VirtualScanner;

// The virtual scanner as the device bus holds it. The bus keeps this small
// object (shared); it forwards to the scanner while the scanner lives and
// answers "no device" after the scanner is gone, so a transport that still
// holds it never reaches a destroyed scanner.
class BusPort : public platform::ScsiDevice {
 public:
  BusPort(VirtualScanner& scanner, std::string internalName, std::string friendlyName, std::string lockName);

  std::string InternalName() const override { return internalName_; }
  std::string FriendlyName() const override { return friendlyName_; }
  std::string LockName() const override { return lockName_; }
  void Locked() override;
  void Unlocking() override;
  platform::ScsiAnswer Execute(std::span<const std::uint8_t> cdb, platform::DataDirection direction,
                               std::span<std::uint8_t> data) override;
  std::optional<std::uint32_t> ReadDriverValue(std::uint32_t function) override;
  bool WriteDriverValue(std::uint32_t function, std::uint32_t value) override;

  // Waits for commands in progress, then cuts the link to the scanner.
  void Disconnect();

 private:
  mutable std::shared_mutex mutex_;
  VirtualScanner* scanner_;
  const std::string internalName_;
  const std::string friendlyName_;
  const std::string lockName_;
};

}  // namespace sim
