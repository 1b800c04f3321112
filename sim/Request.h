#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ScsiDevice.h"

namespace sim {

// One command as the firmware sees it, with helpers that check the data
// phase the way the scanner's command interpreter does.
class Request {
 public:
  Request(std::span<const std::uint8_t> cdb, platform::DataDirection direction, std::span<std::uint8_t> data)
      : cdb_(cdb), direction_(direction), data_(data) {}

  std::uint8_t Opcode() const { return cdb_.empty() ? 0 : cdb_[0]; }
  // CDB byte `at`, 0 past the end of a short CDB.
  std::uint8_t Byte(std::size_t at) const { return at < cdb_.size() ? cdb_[at] : 0; }
  std::uint16_t U16(std::size_t at) const;
  std::uint32_t U24(std::size_t at) const;
  std::uint32_t U32(std::size_t at) const;
  std::span<const std::uint8_t> Cdb() const { return cdb_; }
  platform::DataDirection Direction() const { return direction_; }

  // Fails with an invalid CDB field unless the CDB has at least `length` bytes.
  void RequireCdbLength(std::size_t length) const;
  // For commands without data: fails when the host offers a data phase.
  void RequireNoData() const;
  // Data-in: copies up to `allocation` bytes of `answer` to the host
  // (never more than the host's buffer) and returns how many moved.
  std::size_t Answer(std::span<const std::uint8_t> answer, std::size_t allocation) const;
  // Data-out: the `length` bytes the host sent; a shorter data phase is a
  // parameter list length error.
  std::span<const std::uint8_t> Received(std::size_t length) const;
  std::size_t HostBufferSize() const { return data_.size(); }
  // Data-in written in place: the first `length` bytes of the host's buffer
  // (fewer when the buffer is smaller).
  std::span<std::uint8_t> InBuffer(std::size_t length) const;

 private:
  std::span<const std::uint8_t> cdb_;
  platform::DataDirection direction_;
  std::span<std::uint8_t> data_;
};

}  // namespace sim
