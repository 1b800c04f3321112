#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/CommandTrace.h"
#include "link/TraceRecord.h"
#include "platform/DeviceBus.h"

namespace trace {

// The program sent something other than the trace holds at that point.
class ReplayMismatch : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Plays a recorded trace back in place of the scanner: each command that
// reaches a transport must be the trace's next command (same transport,
// CDB, direction, data-out and read length), and gets the recorded answer:
// the data-in bytes, and the recorded error with its sense data and residue.
// Each open gets the recorded outcome: while the trace's device is open a
// stand-in device sits on the device bus, so that the transports open as
// they did; it leaves the bus where the recorded open failed (a restarting
// scanner).
//
// The first command that differs ends the replay: it and every command
// after it throw ReplayMismatch, whose text names the command's number,
// the trace line and both sides' CDB and data. Opens after that fail.
class TraceReplay final : public Tap {
 public:
  explicit TraceReplay(std::vector<Record> records, platform::DeviceBus& bus = platform::DeviceBus::Instance());
  ~TraceReplay() override;

  void Carry(const Command& command, const std::function<void()>& send) override;
  bool Open(std::string_view transport, const std::function<bool()>& open,
            const std::function<std::string()>& deviceName) override;

  // The first difference, if there was one.
  std::optional<std::string> Failure() const;
  // Records not yet played back.
  std::size_t Remaining() const;
  // Throws ReplayMismatch when the replay failed or the trace was not
  // played back to its end.
  void CheckComplete() const;

 private:
  class StandIn;

  [[noreturn]] void Fail(std::string text);
  std::optional<std::string> Difference(const Record& expected, const Command& command) const;
  void SetPresent(bool present);

  const std::vector<Record> records_;
  platform::DeviceBus& bus_;
  std::shared_ptr<StandIn> standIn_;
  mutable std::mutex mutex_;
  std::size_t next_ = 0;
  std::optional<std::string> failure_;
  bool present_ = false;
};

// A command as the program sent it, for messages: "FF 00 1E ... (GetLightAdjMode)".
std::string DescribeCdb(std::span<const std::uint8_t> cdb, bool writes);

}  // namespace trace
