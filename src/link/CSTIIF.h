#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/CCommandObject.h"
#include "link/CLibrary.h"
#include "link/StiDevice.h"
#include "link/StiManager.h"

// The transport over the still-image service and the scanner's own
// still-image driver. Open finds the device whose local name a candidate
// "STI\<name>" begins with, creates it, locks it for this process (60 s
// time-out) and settles the driver mode; every command then travels as an
// escape call on the process's one apartment thread, and a failed command
// throws a CCmdError built from the 14 bytes of sense data read after it.
//
// Calls from within the class go to its own implementations, never through
// the virtual transport operations, so a class that is several transports at
// once still reaches this one.
class CSTIIF : public virtual CCommandObject, public CLibrary {
 public:
  static constexpr char kCandidatePrefix[] = "STI\\";
  static constexpr std::uint32_t kLockTimeoutMs = 60000;
  static constexpr std::uint32_t kDeviceMode = 3;  // status and data
  static constexpr std::size_t kMaxLocalNameLength = 255;
  static constexpr char kTransportName[] = "sti";  // in command traces

  CSTIIF();
  ~CSTIIF() override;

  bool Open() override;
  void Close() override;

  using CCommandObject::ReadData;
  using CCommandObject::WriteData;
  int ReadData(const CCDB& cdb, std::uint8_t* data, std::size_t length) override;
  int WriteData(const CCDB& cdb, const std::uint8_t* data, std::size_t length) override;
  int ExecuteCommand(const CCDB& cdb) override;
  // Close, then Open.
  void Reset() override;
  // The driver's link value (escape 0x8001); 0 when it cannot be read.
  std::uint32_t GetLinkValue() override;

  // EnsureSti, then Open.
  virtual bool Reopen();
  // Takes this object's reference on the process's still-image manager,
  // creating the manager on first use.
  virtual bool EnsureSti();
  virtual void ReleaseSti();
  // Whether the device is open or a matching device is listed, without
  // opening it.
  virtual bool IsDevicePresent();

  bool IsOpen() const;
  bool HoldsLock() const { return locked_; }
  // When the last Open found the device but another program held it past
  // the time-out: that program's process id.
  std::optional<long> BusyHolder() const { return busyHolder_; }
  // Whether the driver reported mode 1 when the device was opened.
  bool DriverModeWasOne() const { return driverModeOne_; }

 private:
  bool OpenDevice();
  bool FindDevice();
  // The still-image device list; nothing (and the transport closed) when
  // the list cannot be read or is empty.
  std::optional<std::vector<platform::sti::DeviceInformation>> ListDevices();
  // The candidate that the device's local name matches, if any.
  bool MatchingCandidate(const std::string& localName, std::string& candidate) const;
  // Through the process's command tap, if one is attached, to Send.
  int Command(const CCDB& cdb, std::span<std::uint8_t> incoming, std::span<const std::uint8_t> outgoing);
  void Send(const CCDB& cdb, std::span<std::uint8_t> incoming, std::span<const std::uint8_t> outgoing);
  std::shared_ptr<StiDevice> Device() const;

  StiManager::Reference manager_;
  mutable std::mutex deviceMutex_;  // guards the device pointer against a concurrent Close
  std::shared_ptr<StiDevice> device_;
  bool locked_ = false;
  bool driverModeOne_ = false;
  std::optional<long> busyHolder_;
};
