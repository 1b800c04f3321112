/*
 * Provides FakeScsiDevice, a ScsiDevice whose Execute logs each command under a mutex. It then
 * answers through a Handler the test sets, or through a default that fills INQUIRY and reports
 * every other command as fully transferred. The handler is copied out under the lock and run
 * outside it, and an atomic count of callers inside Execute sets a sticky overlap flag. Driver
 * values form a separate store: tests seed readable values and name writable functions, and writes
 * are logged rather than applied. CheckCondition and Sense build failing answers with fixed-format
 * sense bytes.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ScsiDevice.h"

namespace testfake {

// A small scanner driver for the transport tests: answers INQUIRY with a
// configurable identification, everything else with GOOD and a full
// transfer, unless a test installs its own answer. Records every command
// and notices when two commands are inside Execute at the same time.
class FakeScsiDevice : public platform::ScsiDevice {
 public:
  using Handler = std::function<platform::ScsiAnswer(std::span<const std::uint8_t> cdb, platform::DataDirection,
                                                     std::span<std::uint8_t> data)>;

  // One logged Execute: the CDB copied byte for byte, the direction, the size of the data buffer
  // offered, and, for ToDevice only, the bytes sent.
  struct Call {
    std::vector<std::uint8_t> cdb;
    platform::DataDirection direction = platform::DataDirection::None;
    // Size of the buffer passed in, not the count the answer reports as transferred.
    std::size_t length = 0;
    std::vector<std::uint8_t> sent;  // the data of a write
  };

  // inquiryText goes into the INQUIRY answer from byte 8 on, cut to 28 bytes.
  FakeScsiDevice(std::string internalName, std::string friendlyName, std::string inquiryText = "VEXOR   MX-5270A")
      : internalName_(std::move(internalName)),
        friendlyName_(std::move(friendlyName)),
        inquiryText_(std::move(inquiryText)) {}

  std::string InternalName() const override { return internalName_; }
  std::string FriendlyName() const override { return friendlyName_; }

  // Takes effect from the next Execute; a call already running keeps the handler it copied.
  void SetHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }

  platform::ScsiAnswer Execute(std::span<const std::uint8_t> cdb, platform::DataDirection direction,
                               std::span<std::uint8_t> data) override {
    // fetch_add returns the count before this call, so any nonzero value means another Execute is
    // still running; the flag then stays set for the device's life.
    if (inside_.fetch_add(1) != 0) {
      overlapped_ = true;
    }
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      // The call is logged before the handler runs, so a handler that fails or throws still leaves
      // its command in Calls().
      Call call{{cdb.begin(), cdb.end()}, direction, data.size(), {}};
      if (direction == platform::DataDirection::ToDevice) {
        call.sent.assign(data.begin(), data.end());
      }
      calls_.push_back(std::move(call));
      // Copied so the handler runs without holding mutex_; a slow handler then does not block
      // Calls() or SetHandler.
      handler = handler_;
    }
    platform::ScsiAnswer answer = handler ? handler(cdb, direction, data) : DefaultAnswer(cdb, data);
    inside_.fetch_sub(1);
    return answer;
  }

  // Gives nullopt for any function never seeded through SetDriverValue.
  std::optional<std::uint32_t> ReadDriverValue(std::uint32_t function) override {
    std::lock_guard lock(mutex_);
    const auto found = driverValues_.find(function);
    return found == driverValues_.end() ? std::nullopt : std::optional<std::uint32_t>(found->second);
  }

  // Only functions opened with AcceptDriverWrites take a write; the pair is logged but
  // driverValues_ is left as it was, so a later read does not see it.
  bool WriteDriverValue(std::uint32_t function, std::uint32_t value) override {
    std::lock_guard lock(mutex_);
    if (!writableValues_.contains(function)) {
      return false;
    }
    writes_.emplace_back(function, value);
    return true;
  }

  void SetDriverValue(std::uint32_t function, std::uint32_t value) {
    std::lock_guard lock(mutex_);
    driverValues_[function] = value;
  }
  void AcceptDriverWrites(std::uint32_t function) {
    std::lock_guard lock(mutex_);
    writableValues_[function] = true;
  }

  // Returns a copy, so the caller can inspect it while commands keep arriving.
  std::vector<Call> Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> DriverWrites() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  bool Overlapped() const { return overlapped_; }

  // A standard 36-byte INQUIRY answer with `text` from byte 8 on.
  static std::vector<std::uint8_t> InquiryAnswer(const std::string& text) {
    std::vector<std::uint8_t> answer(36, 0);
    answer[0] = 0x06;  // scanner
    // Byte 4 is the additional length, 36 - 5 = 31; from byte 8 on there is room for at most 28
    // bytes of text.
    answer[4] = 31;
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 28), answer.begin() + 8);
    return answer;
  }

 private:
  platform::ScsiAnswer DefaultAnswer(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) const {
    platform::ScsiAnswer answer;
    // Any command other than INQUIRY (opcode 0x12) reports the whole data buffer as transferred
    // without touching its bytes.
    answer.transferred = data.size();
    if (!cdb.empty() && cdb[0] == 0x12) {
      const auto inquiry = InquiryAnswer(inquiryText_);
      // INQUIRY copies at most the 36-byte answer, fewer if the buffer is shorter: a 16-byte
      // buffer gets transferred = 16.
      answer.transferred = std::min(data.size(), inquiry.size());
      std::copy_n(inquiry.begin(), answer.transferred, data.begin());
    }
    return answer;
  }

  const std::string internalName_;
  const std::string friendlyName_;
  const std::string inquiryText_;
  mutable std::mutex mutex_;
  Handler handler_;
  std::vector<Call> calls_;
  std::map<std::uint32_t, std::uint32_t> driverValues_;
  // Functions that accept writes; only whether a key is present is checked.
  std::map<std::uint32_t, bool> writableValues_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> writes_;
  // Number of callers currently inside Execute.
  std::atomic<int> inside_{0};
  std::atomic<bool> overlapped_{false};
};

// A CheckCondition answer carrying exactly the given sense bytes, possibly none; the other fields
// keep their defaults.
inline platform::ScsiAnswer CheckCondition(std::vector<std::uint8_t> sense) {
  platform::ScsiAnswer answer;
  answer.status = platform::ScsiAnswer::Status::CheckCondition;
  answer.sense = std::move(sense);
  return answer;
}

// Fixed-format sense bytes with a key and ASC/ASCQ.
inline std::vector<std::uint8_t> Sense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  // 18 bytes: 0x70 marks fixed format for a current error, byte 7 = 10 counts the bytes after byte
  // 7, and key, ASC and ASCQ sit at bytes 2, 12 and 13.
  std::vector<std::uint8_t> sense(18, 0);
  sense[0] = 0x70;
  sense[2] = key;
  sense[7] = 10;
  sense[12] = asc;
  sense[13] = ascq;
  return sense;
}

}  // namespace testfake
