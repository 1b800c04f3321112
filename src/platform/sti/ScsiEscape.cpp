/*
 * Reads and writes little-endian numbers in escape buffers, and turns a SCSI command escape into a
 * ScsiEscapeRequest whose spans point into the caller's buffers, copying nothing. The
 * one-output-buffer form splits that buffer into the status block and the data area after it, then
 * hands both to the three-span form, which does every check.
 */
#include "platform/sti/ScsiEscape.h"

namespace platform::sti {

// For example, the bytes 0x78 0x56 0x34 0x12 give 0x12345678; the caller must keep offset + 3
// inside the span.
std::uint32_t ReadLittle32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} | (std::uint32_t{bytes[offset + 1]} << 8) |
         (std::uint32_t{bytes[offset + 2]} << 16) | (std::uint32_t{bytes[offset + 3]} << 24);
}

std::uint16_t ReadLittle16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void WriteLittle32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

void WriteLittle16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::optional<ScsiEscapeRequest> DecodeScsiEscape(std::span<const std::uint8_t> input, std::span<std::uint8_t> output) {
  if (output.size() < escape::kStatusBlockSize) {
    return std::nullopt;
  }
  return DecodeScsiEscape(input, output.first(escape::kStatusBlockSize), output.subspan(escape::kStatusBlockSize));
}

std::optional<ScsiEscapeRequest> DecodeScsiEscape(std::span<const std::uint8_t> input,
                                                  std::span<std::uint8_t> statusArea,
                                                  std::span<std::uint8_t> dataArea) {
  using namespace escape;
  // The whole header and status block must be present before any offset below is read.
  if (input.size() < kInputHeaderSize || statusArea.size() < kStatusBlockSize) {
    return std::nullopt;
  }
  const std::uint32_t direction = ReadLittle32(input, kDirectionOffset);
  const std::size_t cdbLength = ReadLittle16(input, kCdbLengthOffset);
  const std::size_t dataLength = ReadLittle32(input, kDataLengthOffset);
  // The CDB field holds at most 10 bytes (offsets 4..13), so a longer length would run into the
  // length field.
  if (cdbLength == 0 || cdbLength > kMaxCdbLength) {
    return std::nullopt;
  }
  ScsiEscapeRequest request;
  request.cdb = input.subspan(kCdbOffset, cdbLength);
  request.statusBlock = statusArea.first(kStatusBlockSize);
  switch (direction) {
    // Without a data phase the data length is ignored and both data spans stay empty.
    case kDirectionNone:
      request.direction = DataDirection::None;
      break;
    case kDirectionFromDevice:
      // Incoming data must fit the data area, and the request takes only its first dataLength
      // bytes.
      if (dataLength > dataArea.size()) {
        return std::nullopt;
      }
      request.direction = DataDirection::FromDevice;
      request.incoming = dataArea.first(dataLength);
      break;
    case kDirectionToDevice:
      // Outgoing data follows the 24-byte header, so a 40-byte input can carry at most 16 bytes.
      if (dataLength > input.size() - kInputHeaderSize) {
        return std::nullopt;
      }
      request.direction = DataDirection::ToDevice;
      request.outgoing = input.subspan(kInputHeaderSize, dataLength);
      break;
    default:
      return std::nullopt;
  }
  return request;
}

}  // namespace platform::sti
