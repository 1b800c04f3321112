#pragma once

#include <string>
#include <vector>

namespace platform::aspi {

// The system calls that the SG_IO adapters make, gathered in one place so
// that tests can stand in for the kernel's SCSI generic driver.
class SgSystem {
 public:
  virtual ~SgSystem() = default;

  // The generic SCSI nodes (/dev/sg0, /dev/sg1, ...) in number order.
  virtual std::vector<std::string> ListNodes() const;
  // A descriptor, or -1.
  virtual int Open(const std::string& path);
  virtual void Close(int descriptor);
  // 0, or the errno value of the failed call.
  virtual int Ioctl(int descriptor, unsigned long request, void* argument);
};

}  // namespace platform::aspi
