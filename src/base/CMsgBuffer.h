#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/CMessage.h"

// Reading or writing a position past the end of a buffer with one of the
// checked accessors.
class BufferRangeError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A growable byte array that owns its bytes. Every multi-byte accessor is
// big-endian (most significant byte first), as in every CDB, data page and
// scanner memory word. The accessors are checked: a position past the end
// throws BufferRangeError and never touches memory outside the array.
//
// A buffer is also a message (kind 5) so that image data can travel through
// a message queue.
class CMsgBuffer : public CMessage {
 public:
  CMsgBuffer() = default;
  // CMsgBuffer(n) holds n zero bytes; CMsgBuffer{a, b} holds the bytes a, b.
  explicit CMsgBuffer(std::size_t size);
  CMsgBuffer(const std::uint8_t* data, std::size_t size);
  CMsgBuffer(std::initializer_list<std::uint8_t> bytes);

  int GetKind() const override { return kMessageBuffer; }

  std::size_t Size() const { return bytes_.size(); }
  bool Empty() const { return bytes_.empty(); }
  std::uint8_t* Data() { return bytes_.data(); }
  const std::uint8_t* Data() const { return bytes_.data(); }
  std::span<std::uint8_t> Bytes() { return bytes_; }
  std::span<const std::uint8_t> Bytes() const { return bytes_; }
  const std::vector<std::uint8_t>& Vector() const { return bytes_; }

  // New bytes are zero.
  void Resize(std::size_t size);
  void Fill(std::uint8_t value);
  void Assign(const std::uint8_t* data, std::size_t size);
  void Append(const CMsgBuffer& other);
  void Append(std::span<const std::uint8_t> bytes);

  // Unsigned sum of all bytes.
  std::uint32_t Sum() const;

  std::uint8_t GetByte(std::size_t pos) const;
  std::uint16_t GetU16(std::size_t pos) const;
  std::uint32_t GetU24(std::size_t pos) const;
  std::uint32_t GetU32(std::size_t pos) const;

  // Each setter stores the low bits of the value that fit its width.
  void SetByte(std::size_t pos, std::uint32_t value);
  void SetU16(std::size_t pos, std::uint32_t value);
  void SetU24(std::size_t pos, std::uint32_t value);
  void SetU32(std::size_t pos, std::uint32_t value);

  // Copies `size` bytes from `pos` on into a string, stopping at the first
  // zero byte (a fixed-width text field of a page).
  std::string GetText(std::size_t pos, std::size_t size) const;
  // Writes the characters of `text` from `pos` on (no terminator). The text
  // must fit before `end`.
  void SetText(std::size_t pos, std::string_view text, std::size_t end);

  bool operator==(const CMsgBuffer& other) const { return bytes_ == other.bytes_; }

 private:
  void Check(std::size_t pos, std::size_t width) const;

  std::vector<std::uint8_t> bytes_;
};
