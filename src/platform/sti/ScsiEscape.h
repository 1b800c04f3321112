#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/ScsiDevice.h"

namespace platform::sti {

// Escape functions that the scanner's still-image driver understands.
inline constexpr std::uint32_t kEscapeScsiCommand = 1;
inline constexpr std::uint32_t kEscapeReadDriverMode = 2;
inline constexpr std::uint32_t kEscapeWriteDriverMode = 3;
inline constexpr std::uint32_t kEscapeLinkValue = 0x8001;

// The SCSI command escape in the form where the data travels inside the
// escape buffers (the only form a 64-bit process can use: no addresses
// cross to the driver). All numbers are little-endian.
//
// Input buffer: 0..3 direction (0 none, 1 from the device, 2 to the device),
// 4..13 CDB, 14..15 CDB length, 16..19 zero, 20..23 data length, 24.. the
// outgoing data. Output buffer: 0..67 status block, 68.. incoming data.
// The status block's first 32-bit value is 1 when the command completed.
namespace escape {
inline constexpr std::size_t kDirectionOffset = 0;
inline constexpr std::size_t kCdbOffset = 4;
inline constexpr std::size_t kMaxCdbLength = 10;
inline constexpr std::size_t kCdbLengthOffset = 14;
inline constexpr std::size_t kDataLengthOffset = 20;
inline constexpr std::size_t kInputHeaderSize = 24;
inline constexpr std::size_t kStatusBlockSize = 68;
inline constexpr std::size_t kMinimumDataArea = 4;

inline constexpr std::uint32_t kDirectionNone = 0;
inline constexpr std::uint32_t kDirectionFromDevice = 1;
inline constexpr std::uint32_t kDirectionToDevice = 2;

inline constexpr std::uint32_t kStatusCompleted = 1;
inline constexpr std::uint32_t kStatusFailed = 0;
}  // namespace escape

std::uint32_t ReadLittle32(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint16_t ReadLittle16(std::span<const std::uint8_t> bytes, std::size_t offset);
void WriteLittle32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);
void WriteLittle16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value);

// A SCSI command escape as the driver sees it after checking the buffers.
struct ScsiEscapeRequest {
  DataDirection direction = DataDirection::None;
  std::span<const std::uint8_t> cdb;
  // Outgoing data inside the input buffer, or the incoming data area inside
  // the output buffer; empty without a data phase.
  std::span<const std::uint8_t> outgoing;
  std::span<std::uint8_t> incoming;
  std::span<std::uint8_t> statusBlock;
};

// Checks the layout of both buffers: an unknown direction, a CDB length of 0
// or above 10, or a data length that does not fit the buffers gives nothing.
std::optional<ScsiEscapeRequest> DecodeScsiEscape(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);
// The same with the output buffer given in two pieces, the status block and
// the data area that would follow it, so that incoming data can land in the
// caller's own buffer (a scatter list, as a driver's DMA takes it).
std::optional<ScsiEscapeRequest> DecodeScsiEscape(std::span<const std::uint8_t> input,
                                                  std::span<std::uint8_t> statusArea, std::span<std::uint8_t> dataArea);

}  // namespace platform::sti
