/*
 * Decodes CDB fields big-endian on top of Byte, which reads 0 past a short CDB, and checks the
 * data phase direction and size before handing out any buffer.
 */
#include "sim/Request.h"

#include <algorithm>

#include "sim/DeviceCheck.h"

namespace sim {

std::uint16_t Request::U16(std::size_t at) const {
  // Bytes 12h and 34h give 1234h; U24 and U32 prepend one more byte each.
  return static_cast<std::uint16_t>((Byte(at) << 8) | Byte(at + 1));
}

std::uint32_t Request::U24(std::size_t at) const {
  return (static_cast<std::uint32_t>(Byte(at)) << 16) | U16(at + 1);
}

std::uint32_t Request::U32(std::size_t at) const {
  return (static_cast<std::uint32_t>(Byte(at)) << 24) | U24(at + 1);
}

void Request::RequireCdbLength(std::size_t length) const {
  if (cdb_.size() < length) {
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
}

void Request::RequireNoData() const {
  // A data direction with an empty buffer is still accepted as no data.
  if (direction_ != platform::DataDirection::None && !data_.empty()) {
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
}

std::size_t Request::Answer(std::span<const std::uint8_t> answer, std::size_t allocation) const {
  if (direction_ != platform::DataDirection::FromDevice) {
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
  // The smallest of the three moves: a 40-byte answer with allocation 255 and a 16-byte host
  // buffer moves 16 bytes.
  const std::size_t n = std::min({answer.size(), allocation, data_.size()});
  std::copy_n(answer.begin(), n, data_.begin());
  return n;
}

std::span<std::uint8_t> Request::InBuffer(std::size_t length) const {
  if (direction_ != platform::DataDirection::FromDevice) {
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
  return data_.first(std::min(length, data_.size()));
}

std::span<const std::uint8_t> Request::Received(std::size_t length) const {
  if (direction_ != platform::DataDirection::ToDevice) {
    throw DeviceCheck(sense::kInvalidFieldInCdb);
  }
  // A longer data phase is accepted; only its first `length` bytes are returned.
  if (data_.size() < length) {
    throw DeviceCheck(sense::kParameterListLength);
  }
  return data_.first(length);
}

}  // namespace sim
