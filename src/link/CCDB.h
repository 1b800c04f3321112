#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/CMsgBuffer.h"

// A command descriptor block of 6 or 10 bytes, built from a constant template
// of the command catalogue; the caller then patches its fields.
//
// Six-byte layout: 0 operation code, 1 flags, 2 page code, 4 one-byte length.
// Ten-byte layout: 0 operation code, 1 flags / position function, 2 data type
// code or sub-command, 4..5 qualifier, 6..8 24-bit transfer length; the
// address form (0x2C..0x2E, 0x3B, 0x3C) carries a 32-bit address in 2..5.
class CCDB : public CMsgBuffer {
 public:
  static constexpr std::size_t kSixByteLength = 6;
  static constexpr std::size_t kTenByteLength = 10;

  CCDB(const std::uint8_t* templateBytes, std::size_t length);
  template <std::size_t N>
  explicit CCDB(const std::array<std::uint8_t, N>& templateBytes) : CCDB(templateBytes.data(), N) {}
  CCDB(std::initializer_list<std::uint8_t> bytes) : CMsgBuffer(bytes) {}

  std::uint8_t OperationCode() const { return Empty() ? 0 : GetByte(0); }
  bool IsSixByte() const { return Size() == kSixByteLength; }

  // Byte 4 of a six-byte CDB, bytes 6..8 of a ten-byte one.
  void SetTransferLength(std::uint32_t length);
  std::uint32_t TransferLength() const;

  // Bytes 2..5 of the address form.
  void SetAddress(std::uint32_t address) { SetU32(2, address); }
  std::uint32_t Address() const { return GetU32(2); }

  // Bytes 4..5 of the standard ten-byte form.
  void SetQualifier(std::uint16_t qualifier) { SetU16(4, qualifier); }
};

// READ(10) of the catalogue (image blocks and data pages).
class CCDB_Read : public CCDB {
 public:
  using CCDB::CCDB;
};

// SET WINDOW.
class CCDB_SetWindow : public CCDB {
 public:
  using CCDB::CCDB;
};
