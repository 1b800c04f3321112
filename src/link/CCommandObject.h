#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "base/CMsgBuffer.h"
#include "link/CCDB.h"

// The abstract transport: carries one CDB to the scanner, optionally with a
// data buffer in one direction. A command either completes (the status is
// non-negative) or throws a CCmdError by value; it never reports a failure
// through its result.
//
// The byte-array forms of ReadData and WriteData call the pointer forms with
// the array's data and size (for a read, the array's size is the length
// expected). A transport that overrides the pointer forms should bring the
// array forms into scope with `using CCommandObject::ReadData;` and
// `using CCommandObject::WriteData;`.
//
// A class that is several transports at once (the scanner object) needs a
// single CCommandObject base: derive the transports from it virtually.
class CCommandObject {
 public:
  CCommandObject() = default;
  CCommandObject(const CCommandObject&) = delete;
  CCommandObject& operator=(const CCommandObject&) = delete;
  virtual ~CCommandObject();

  // The index-th candidate device name; an empty string ends the list.
  virtual std::string GetDeviceName(int index) const = 0;
  // Finds the device among the candidates and opens it. Never throws.
  virtual bool Open() = 0;
  // Releases the device; harmless in any state.
  virtual void Close() = 0;

  virtual int ReadData(const CCDB& cdb, CMsgBuffer& data);
  virtual int ReadData(const CCDB& cdb, std::uint8_t* data, std::size_t length) = 0;
  virtual int WriteData(const CCDB& cdb, const CMsgBuffer& data);
  virtual int WriteData(const CCDB& cdb, const std::uint8_t* data, std::size_t length) = 0;
  virtual int ExecuteCommand(const CCDB& cdb) = 0;

  // Recovers the link (reopen, or rescan the buses).
  virtual void Reset() = 0;
  virtual std::uint32_t GetLinkValue() = 0;

  // The candidate name that the last successful Open matched; empty before.
  const std::string& DeviceName() const { return deviceName_; }

 protected:
  void SetDeviceName(std::string name) { deviceName_ = std::move(name); }

 private:
  std::string deviceName_;
};
