#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/sti/StiResult.h"

namespace platform::sti {

// The exclusive right to send commands to one device, held across threads
// and processes: an advisory lock (flock) on a per-device file in the user's
// runtime folder. Every holder opens the file itself, so two handles in the
// same process exclude each other as two processes do. The lock goes with
// the open file: closing it (or the process ending) releases it. The holder
// writes its process id into the file, so that a program that waits in vain
// can say who has the device.
class DeviceLockFile {
 public:
  explicit DeviceLockFile(const std::string& deviceName);
  DeviceLockFile(const DeviceLockFile&) = delete;
  DeviceLockFile& operator=(const DeviceLockFile&) = delete;
  ~DeviceLockFile();

  // Waits up to the logical time-out (platform clock) for the lock. A
  // time-out of 0 tries once. kOk also when this object already holds it.
  // While another process holds the lock each poll also takes at least a
  // millisecond of real time, whatever the time scale, so that process gets
  // on with its work (60 s of logical time take at least 6 s).
  Result Acquire(std::chrono::milliseconds timeout);
  // Waits as long as it takes: for locks that guard a short piece of work
  // and are never held across a wait.
  Result AcquireBlocking();
  // kNotLocked when it was not held.
  Result Release();
  bool Held() const { return descriptor_ >= 0; }

  const std::filesystem::path& Path() const { return path_; }
  // The process that held the lock when the last Acquire timed out.
  std::optional<long> BusyHolder() const { return busyHolder_; }

  // The lock file of a device: its name with every character outside
  // [A-Za-z0-9._-] written as %XX, so no device name can leave the folder.
  static std::filesystem::path PathFor(const std::string& deviceName);

 private:
  Result OpenFile(int& descriptor) const;
  void Take(int descriptor);

  std::filesystem::path path_;
  int descriptor_ = -1;
  std::optional<long> busyHolder_;
};

}  // namespace platform::sti
