/*
 * Wraps a std::vector of bytes. Every fixed-width getter and setter first calls Check, then reads
 * or writes its bytes most significant first, and the text helpers treat a stretch of bytes as a
 * zero-padded field.
 */
#include "base/CMsgBuffer.h"

#include <algorithm>
#include <numeric>
#include <string_view>

CMsgBuffer::CMsgBuffer(std::size_t size) : bytes_(size, 0) {}

CMsgBuffer::CMsgBuffer(const std::uint8_t* data, std::size_t size) {
  Assign(data, size);
}

CMsgBuffer::CMsgBuffer(std::initializer_list<std::uint8_t> bytes) : bytes_(bytes) {}

void CMsgBuffer::Resize(std::size_t size) {
  bytes_.resize(size, 0);
}

void CMsgBuffer::Fill(std::uint8_t value) {
  std::fill(bytes_.begin(), bytes_.end(), value);
}

void CMsgBuffer::Assign(const std::uint8_t* data, std::size_t size) {
  // A null pointer is accepted only for an empty assignment, which leaves the buffer empty.
  if (data == nullptr && size != 0) {
    throw BufferRangeError("CMsgBuffer::Assign: no data for a non-empty assignment");
  }
  bytes_.assign(data, data + size);
}

void CMsgBuffer::Append(const CMsgBuffer& other) {
  Append(other.Bytes());
}

void CMsgBuffer::Append(std::span<const std::uint8_t> bytes) {
  // Copy first: `bytes` may view this very buffer.
  const std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  bytes_.insert(bytes_.end(), copy.begin(), copy.end());
}

std::uint32_t CMsgBuffer::Sum() const {
  // The std::uint32_t start value makes the sum unsigned 32-bit, so it wraps modulo 2^32.
  return std::accumulate(bytes_.begin(), bytes_.end(), std::uint32_t{0});
}

void CMsgBuffer::Check(std::size_t pos, std::size_t width) const {
  // Written as a difference, after pos <= size, so that pos + width cannot overflow. Size 10, pos
  // 8, width 4 fails since 4 > 2; pos 10 with width 0 passes.
  if (pos > bytes_.size() || width > bytes_.size() - pos) {
    throw BufferRangeError("CMsgBuffer: position " + std::to_string(pos) + " width " + std::to_string(width) +
                           " outside a buffer of " + std::to_string(bytes_.size()) + " bytes");
  }
}

std::uint8_t CMsgBuffer::GetByte(std::size_t pos) const {
  Check(pos, 1);
  return bytes_[pos];
}

std::uint16_t CMsgBuffer::GetU16(std::size_t pos) const {
  Check(pos, 2);
  // The bytes 0x12, 0x34 give 0x1234.
  return static_cast<std::uint16_t>((bytes_[pos] << 8) | bytes_[pos + 1]);
}

std::uint32_t CMsgBuffer::GetU24(std::size_t pos) const {
  Check(pos, 3);
  return (std::uint32_t{bytes_[pos]} << 16) | (std::uint32_t{bytes_[pos + 1]} << 8) | bytes_[pos + 2];
}

std::uint32_t CMsgBuffer::GetU32(std::size_t pos) const {
  Check(pos, 4);
  return (std::uint32_t{bytes_[pos]} << 24) | (std::uint32_t{bytes_[pos + 1]} << 16) |
         (std::uint32_t{bytes_[pos + 2]} << 8) | bytes_[pos + 3];
}

void CMsgBuffer::SetByte(std::size_t pos, std::uint32_t value) {
  Check(pos, 1);
  bytes_[pos] = static_cast<std::uint8_t>(value);
}

void CMsgBuffer::SetU16(std::size_t pos, std::uint32_t value) {
  Check(pos, 2);
  // SetU16(pos, 0x12345) stores 0x23 then 0x45; the higher bits are dropped.
  bytes_[pos] = static_cast<std::uint8_t>(value >> 8);
  bytes_[pos + 1] = static_cast<std::uint8_t>(value);
}

void CMsgBuffer::SetU24(std::size_t pos, std::uint32_t value) {
  Check(pos, 3);
  bytes_[pos] = static_cast<std::uint8_t>(value >> 16);
  bytes_[pos + 1] = static_cast<std::uint8_t>(value >> 8);
  bytes_[pos + 2] = static_cast<std::uint8_t>(value);
}

void CMsgBuffer::SetU32(std::size_t pos, std::uint32_t value) {
  Check(pos, 4);
  bytes_[pos] = static_cast<std::uint8_t>(value >> 24);
  bytes_[pos + 1] = static_cast<std::uint8_t>(value >> 16);
  bytes_[pos + 2] = static_cast<std::uint8_t>(value >> 8);
  bytes_[pos + 3] = static_cast<std::uint8_t>(value);
}

std::string CMsgBuffer::GetText(std::size_t pos, std::size_t size) const {
  Check(pos, size);
  const auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(pos);
  // Only the first `size` bytes are searched: 'A', 'B', 0, 'C' with size 4 gives "AB", and with no
  // zero byte all four bytes are kept.
  const auto last = std::find(first, first + static_cast<std::ptrdiff_t>(size), std::uint8_t{0});
  return std::string(first, last);
}

void CMsgBuffer::SetText(std::size_t pos, std::string_view text, std::size_t end) {
  // Needs `end` within the buffer and the text within [pos, end): end 10, pos 6 and a text of 5
  // characters throw. The bytes after the text stay as they were.
  if (end > bytes_.size() || pos > end || text.size() > end - pos) {
    throw BufferRangeError("CMsgBuffer: text of " + std::to_string(text.size()) + " characters does not fit between " +
                           std::to_string(pos) + " and " + std::to_string(end));
  }
  std::copy(text.begin(), text.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(pos));
}
