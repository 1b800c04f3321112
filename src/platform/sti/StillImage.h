#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/DeviceBus.h"
#include "platform/sti/StiResult.h"
#include "platform/sti/StillImageDevice.h"

namespace platform::sti {

inline constexpr std::uint32_t kStiVersion = 2;

inline constexpr std::uint32_t kDeviceTypeAll = 0;
inline constexpr std::uint32_t kDeviceTypeScanner = 1;

// Types of device values.
inline constexpr std::uint32_t kValueString = 1;
inline constexpr std::uint32_t kValueBinary = 3;
inline constexpr std::uint32_t kValueNumber = 4;

struct DeviceInformation {
  std::string internalName;
  // The local (friendly) name that users and the tool's candidate names see.
  std::string localName;
  std::uint32_t deviceType = kDeviceTypeScanner;
};

// The still-image service's root object: the device list of the drivers
// registered on a device bus, device creation, per-device values and
// device-change notifications. Safe to call from any thread; the bus must
// outlive the root object and every device it created.
class StillImage {
 public:
  explicit StillImage(DeviceBus& bus);

  // Every device of the type (kDeviceTypeAll for all), in bus order.
  Result GetDeviceList(std::uint32_t deviceType, std::uint32_t flags, std::vector<DeviceInformation>& list) const;
  Result GetDeviceInfo(const std::string& internalName, DeviceInformation& information) const;
  Result CreateDevice(const std::string& internalName, std::uint32_t mode, std::unique_ptr<StillImageDevice>& device);

  // Values kept per device for this process's lifetime. A number value is
  // exactly 4 bytes.
  Result GetDeviceValue(const std::string& internalName, const std::string& valueName, std::uint32_t& type,
                        std::vector<std::uint8_t>& data) const;
  Result SetDeviceValue(const std::string& internalName, const std::string& valueName, std::uint32_t type,
                        std::span<const std::uint8_t> data);

  // Applications to start on a device event. This service starts none
  // itself, so no process ever has launch information (kNotFound).
  Result GetLaunchInformation(std::string& internalName, std::string& eventName) const;
  Result RegisterLaunchApplication(const std::string& application, const std::string& commandLine);
  Result UnregisterLaunchApplication(const std::string& application);

  // Asks the driver to look for its device again: kOk when it is listed.
  Result RefreshDeviceBus(const std::string& internalName);

  // Arrival and removal of devices, on the thread that attached or detached
  // them; the subscription ends when the returned object is destroyed.
  [[nodiscard]] DeviceBus::Subscription SubscribeDeviceChanges(DeviceBus::Listener listener);

 private:
  DeviceBus& bus_;
};

}  // namespace platform::sti
