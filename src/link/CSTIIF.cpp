#include "link/CSTIIF.h"

#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <vector>

#include "link/CCmdError.h"
#include "link/CommandTrace.h"
#include "platform/sti/ScsiEscape.h"

namespace sti = platform::sti;

CSTIIF::CSTIIF() = default;

CSTIIF::~CSTIIF() {
  CSTIIF::Close();
}

bool CSTIIF::EnsureSti() {
  if (manager_) {
    return true;
  }
  manager_ = StiManager::Acquire();
  return static_cast<bool>(manager_);
}

void CSTIIF::ReleaseSti() {
  manager_.Reset();
}

bool CSTIIF::Reopen() {
  if (!CSTIIF::EnsureSti()) {
    return false;
  }
  return CSTIIF::Open();
}

bool CSTIIF::IsOpen() const {
  return Device() != nullptr;
}

std::shared_ptr<StiDevice> CSTIIF::Device() const {
  std::lock_guard lock(deviceMutex_);
  return device_;
}

bool CSTIIF::MatchingCandidate(const std::string& localName, std::string& candidate) const {
  constexpr std::size_t kPrefixLength = sizeof(kCandidatePrefix) - 1;
  const std::string name = localName.substr(0, kMaxLocalNameLength);
  for (int index = 0;; ++index) {
    std::string next = GetDeviceName(index);
    if (next.empty()) {
      return false;
    }
    if (next.compare(0, kPrefixLength, kCandidatePrefix) != 0) {
      continue;
    }
    const std::size_t restLength = next.size() - kPrefixLength;
    if (name.size() >= restLength && std::memcmp(name.data(), next.data() + kPrefixLength, restLength) == 0) {
      candidate = std::move(next);
      return true;
    }
  }
}

bool CSTIIF::Open() {
  busyHolder_.reset();
  const bool opened = trace::Opened(
      kTransportName,
      [this] {
        try {
          return OpenDevice();
        } catch (const std::exception&) {
          // Open reports failure by its result only.
          return false;
        }
      },
      [this] { return DeviceName(); });
  if (!opened) {
    CSTIIF::Close();
  }
  return opened;
}

std::optional<std::vector<platform::sti::DeviceInformation>> CSTIIF::ListDevices() {
  StiRequest list(StiRequestType::GetDeviceList);
  list.number = sti::kDeviceTypeAll;
  manager_->Send(list);
  if (sti::Failed(list.result) || list.devices.empty()) {
    CSTIIF::Close();
    return std::nullopt;
  }
  return std::move(list.devices);
}

bool CSTIIF::OpenDevice() {
  if (!CSTIIF::EnsureSti()) {
    return false;
  }
  if (IsOpen()) {
    return true;
  }
  const auto devices = ListDevices();
  if (!devices) {
    return false;
  }

  std::shared_ptr<StiDevice> device;
  std::string matched;
  for (const auto& entry : *devices) {
    std::string candidate;
    if (!MatchingCandidate(entry.localName, candidate)) {
      continue;
    }
    if (sti::Succeeded(StiDevice::Create(manager_, entry.internalName, kDeviceMode, device))) {
      matched = std::move(candidate);
      break;
    }
  }
  if (!device) {
    CSTIIF::Close();
    return false;
  }
  {
    std::lock_guard lock(deviceMutex_);
    device_ = device;
  }
  SetDeviceName(matched);

  if (const sti::Result locked = device->Lock(kLockTimeoutMs); sti::Failed(locked)) {
    const auto holder = locked == sti::kLockTimeout ? device->BusyHolder() : std::nullopt;
    CSTIIF::Close();
    busyHolder_ = holder ? holder : (locked == sti::kLockTimeout ? std::optional<long>(0) : std::nullopt);
    return false;
  }
  locked_ = true;

  std::uint32_t mode = 0;
  if (sti::Failed(device->ReadValue(sti::kEscapeReadDriverMode, mode))) {
    mode = 2;
  }
  driverModeOne_ = mode == 1;
  if (driverModeOne_ && sti::Failed(device->WriteValue(sti::kEscapeWriteDriverMode, 1))) {
    CSTIIF::Close();
    return false;
  }
  return true;
}

bool CSTIIF::IsDevicePresent() {
  try {
    return FindDevice();
  } catch (const std::exception&) {
    CSTIIF::Close();
    return false;
  }
}

bool CSTIIF::FindDevice() {
  if (!CSTIIF::EnsureSti()) {
    return false;
  }
  if (IsOpen()) {
    return true;
  }
  const auto devices = ListDevices();
  if (!devices) {
    return false;
  }
  for (const auto& entry : *devices) {
    std::string candidate;
    if (MatchingCandidate(entry.localName, candidate)) {
      return true;
    }
  }
  return false;
}

void CSTIIF::Close() {
  std::shared_ptr<StiDevice> device;
  {
    std::lock_guard lock(deviceMutex_);
    device = std::move(device_);
    device_.reset();
  }
  if (device) {
    if (locked_) {
      device->Unlock();
    }
    // The device is released when its last user (a command still running
    // on another thread, or this) lets go of it.
    device.reset();
  }
  locked_ = false;
  driverModeOne_ = false;
  CSTIIF::ReleaseSti();
}

void CSTIIF::Reset() {
  CSTIIF::Close();
  CSTIIF::Open();
}

std::uint32_t CSTIIF::GetLinkValue() {
  const auto device = Device();
  std::uint32_t value = 0;
  if (!device || sti::Failed(device->ReadValue(sti::kEscapeLinkValue, value))) {
    return 0;
  }
  return value;
}

int CSTIIF::Command(const CCDB& cdb, std::span<std::uint8_t> incoming, std::span<const std::uint8_t> outgoing) {
  const trace::Direction direction = !incoming.empty()   ? trace::Direction::In
                                     : !outgoing.empty() ? trace::Direction::Out
                                                         : trace::Direction::None;
  trace::Carried({kTransportName, cdb, direction, incoming, outgoing}, [&] { Send(cdb, incoming, outgoing); });
  return 0;
}

void CSTIIF::Send(const CCDB& cdb, std::span<std::uint8_t> incoming, std::span<const std::uint8_t> outgoing) {
  const auto device = Device();
  if (!device) {
    throw CCmdError::ScannerNotAnswering();
  }
  const std::size_t length = incoming.size() + outgoing.size();
  if (cdb.Size() == 0 || cdb.Size() > sti::escape::kMaxCdbLength ||
      length > std::numeric_limits<std::uint32_t>::max()) {
    throw CCmdError("A command of " + std::to_string(cdb.Size()) + " CDB bytes and " + std::to_string(length) +
                    " data bytes cannot be sent to the still-image driver.");
  }
  StiDevice::SenseBytes sense{};
  const sti::Result result = device->ExecuteScsi(cdb.Bytes(), incoming, outgoing, sense);
  if (result == sti::kDeviceNotConnected) {
    throw CCmdError::ScannerNotAnswering();
  }
  if (sti::Failed(result)) {
    throw CCmdError(sense.data(), sense.size());
  }
}

int CSTIIF::ReadData(const CCDB& cdb, std::uint8_t* data, std::size_t length) {
  return Command(cdb, data == nullptr ? std::span<std::uint8_t>{} : std::span<std::uint8_t>(data, length), {});
}

int CSTIIF::WriteData(const CCDB& cdb, const std::uint8_t* data, std::size_t length) {
  return Command(cdb, {},
                 data == nullptr ? std::span<const std::uint8_t>{} : std::span<const std::uint8_t>(data, length));
}

int CSTIIF::ExecuteCommand(const CCDB& cdb) {
  return Command(cdb, {}, {});
}
