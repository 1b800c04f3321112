/*
 * Reads and writes big-endian unsigned integers of 16, 24 and 32 bits at a byte offset in a span.
 * The wider helpers are built from the narrower ones, so GetU32 on 12 34 56 78 is 0x12 shifted up
 * 24 bits, OR GetU24, which gives 0x12345678. There is no bounds check: the caller must make sure
 * that the offset plus the width fits within the span.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sim {

// Big-endian access to command blocks, data pages and scanner memory.
inline std::uint16_t GetU16(std::span<const std::uint8_t> bytes, std::size_t at) {
  // The bytes are promoted to int before the shift; the cast then keeps the low 16 bits, so 0xAB
  // 0xCD gives 0xABCD.
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

inline std::uint32_t GetU24(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(bytes[at]) << 16) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         bytes[at + 2];
}

inline std::uint32_t GetU32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return (static_cast<std::uint32_t>(bytes[at]) << 24) | GetU24(bytes, at + 1);
}

// Only the low 16 bits of the value are written. For example, PutU24 with 0x123456 writes 0x12 and
// then passes 0x123456 here, which stores 0x34 0x56.
inline void PutU16(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<std::uint8_t>(value);
}

inline void PutU24(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 16);
  PutU16(bytes, at + 1, value);
}

inline void PutU32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 24);
  PutU24(bytes, at + 1, value);
}

}  // namespace sim
