#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/sti/StiResult.h"
#include "platform/sti/StillImage.h"
#include "platform/sti/StillImageDevice.h"

// The calls the STI apartment thread makes for other threads.
enum class StiRequestType : int {
  CreateRoot = 0,
  ReleaseRoot = 1,
  GetDeviceList = 2,
  GetDeviceInfo = 3,
  CreateDevice = 4,
  GetDeviceValue = 5,
  SetDeviceValue = 6,
  GetLaunchInformation = 7,
  RegisterLaunchApplication = 8,
  UnregisterLaunchApplication = 9,
  RefreshDeviceBus = 10,
  DeviceRelease = 11,
  DeviceLock = 12,
  DeviceUnlock = 13,
  DeviceEscape = 14,
  // Escape function 1 with the output in two pieces (`output` the status
  // block, `outputData` the data area).
  DeviceScsiEscape = 15,
};

// One call posted to the apartment thread: its type, the device it is for,
// its arguments and, once done, its results. The caller owns the record and
// waits until the apartment thread has filled it in and marked it done.
struct StiRequest {
  explicit StiRequest(StiRequestType requestType) : type(requestType) {}

  StiRequestType type;
  platform::sti::StillImageDevice* device = nullptr;

  // Arguments.
  std::uint32_t number = 0;  // version, device type, mode, time-out (ms), escape function, value type
  std::string name;          // device internal name, or application
  std::string text;          // value name, or command line
  std::span<const std::uint8_t> input;
  std::span<std::uint8_t> output;
  std::span<std::uint8_t> outputData;
  // A device object handed to the apartment thread to be released there.
  std::unique_ptr<platform::sti::StillImageDevice> releasedDevice;

  // Results.
  platform::sti::Result result = platform::sti::kFailure;
  std::uint32_t returnedSize = 0;
  std::vector<platform::sti::DeviceInformation> devices;
  platform::sti::DeviceInformation information;
  std::unique_ptr<platform::sti::StillImageDevice> createdDevice;
  std::uint32_t valueType = 0;
  std::vector<std::uint8_t> value;
  std::string launchDevice;
  std::string launchEvent;

  // Where the record is: posted, posted with the sender asleep on it, or
  // done (StiApartment's hand-off; the sender waits until it is done).
  std::atomic<std::uint32_t> completion{0};
};
