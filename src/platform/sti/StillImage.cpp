/*
 * Implements the root still-image object over a device bus. Device listing and lookup go straight
 * to the bus, while device values and launch registrations live in one process-wide state behind a
 * single mutex, shared by every StillImage instance. Each call that names a device first checks
 * that the bus still lists it. A device that has left therefore cannot have its values read or
 * written, though they stay stored.
 */
#include "platform/sti/StillImage.h"

#include <map>
#include <mutex>
#include <utility>

namespace platform::sti {
namespace {

// Holds its own copy of the caller's bytes, so the caller's buffer may go away once SetDeviceValue
// returns.
struct StoredValue {
  std::uint32_t type = kValueBinary;
  std::vector<std::uint8_t> data;
};

// Device values and launch registrations of this process.
struct ServiceState {
  std::mutex mutex;
  // Keyed by the pair (internal name, value name), so equal value names on different devices are
  // kept apart.
  std::map<std::pair<std::string, std::string>, StoredValue> values;
  std::map<std::string, std::string> launchApplications;
};

ServiceState& State() {
  static ServiceState state;
  return state;
}

// Every bus device is reported as a scanner, whatever it is.
DeviceInformation Describe(const ScsiDevice& device) {
  DeviceInformation information;
  information.internalName = device.InternalName();
  information.localName = device.FriendlyName();
  information.deviceType = kDeviceTypeScanner;
  return information;
}

}  // namespace

StillImage::StillImage(DeviceBus& bus) : bus_(bus) {}

Result StillImage::GetDeviceList(std::uint32_t deviceType, std::uint32_t /*flags*/,
                                 std::vector<DeviceInformation>& list) const {
  list.clear();
  // A type this service does not have gives an empty list and still kOk, not an error.
  if (deviceType != kDeviceTypeAll && deviceType != kDeviceTypeScanner) {
    return kOk;
  }
  for (const auto& device : bus_.Devices()) {
    list.push_back(Describe(*device));
  }
  return kOk;
}

Result StillImage::GetDeviceInfo(const std::string& internalName, DeviceInformation& information) const {
  const auto device = bus_.Find(internalName);
  if (!device) {
    return kNotFound;
  }
  information = Describe(*device);
  return kOk;
}

Result StillImage::CreateDevice(const std::string& internalName, std::uint32_t mode,
                                std::unique_ptr<StillImageDevice>& device) {
  device.reset();
  // The mode must be 1..kModeStatusAndData; 0 and anything above are rejected before the bus
  // lookup.
  if (mode == 0 || mode > kModeStatusAndData) {
    return kInvalidArgument;
  }
  auto scsiDevice = bus_.Find(internalName);
  if (!scsiDevice) {
    return kNotFound;
  }
  device = std::make_unique<StillImageDevice>(bus_, std::move(scsiDevice), mode);
  return kOk;
}

Result StillImage::GetDeviceValue(const std::string& internalName, const std::string& valueName, std::uint32_t& type,
                                  std::vector<std::uint8_t>& data) const {
  if (!bus_.Find(internalName)) {
    return kNotFound;
  }
  auto& state = State();
  std::lock_guard lock(state.mutex);
  const auto found = state.values.find({internalName, valueName});
  if (found == state.values.end()) {
    return kNotFound;
  }
  type = found->second.type;
  data = found->second.data;
  return kOk;
}

Result StillImage::SetDeviceValue(const std::string& internalName, const std::string& valueName, std::uint32_t type,
                                  std::span<const std::uint8_t> data) {
  // The arguments are checked before the bus lookup, so a malformed request gives kInvalidArgument
  // even for an unknown device; a number value of 3 or 5 bytes is refused.
  const bool knownType = type == kValueString || type == kValueBinary || type == kValueNumber;
  if (!knownType || valueName.empty() || (type == kValueNumber && data.size() != 4)) {
    return kInvalidArgument;
  }
  if (!bus_.Find(internalName)) {
    return kNotFound;
  }
  auto& state = State();
  std::lock_guard lock(state.mutex);
  // Replaces any earlier value and type stored under the same key.
  state.values[{internalName, valueName}] = StoredValue{type, {data.begin(), data.end()}};
  return kOk;
}

Result StillImage::GetLaunchInformation(std::string& internalName, std::string& eventName) const {
  internalName.clear();
  eventName.clear();
  return kNotFound;
}

Result StillImage::RegisterLaunchApplication(const std::string& application, const std::string& commandLine) {
  if (application.empty()) {
    return kInvalidArgument;
  }
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.launchApplications[application] = commandLine;
  return kOk;
}

Result StillImage::UnregisterLaunchApplication(const std::string& application) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  // For a map, erase returns the number of entries removed, 0 or 1, so an unknown application
  // gives kNotFound.
  return state.launchApplications.erase(application) == 1 ? kOk : kNotFound;
}

Result StillImage::RefreshDeviceBus(const std::string& internalName) {
  return bus_.Find(internalName) ? kOk : kNotFound;
}

DeviceBus::Subscription StillImage::SubscribeDeviceChanges(DeviceBus::Listener listener) {
  return bus_.Subscribe(std::move(listener));
}

}  // namespace platform::sti
