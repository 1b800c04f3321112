/*
 * Defines the request block as a plain byte array, together with the byte offsets of its fields
 * and the command, flag and status codes stored in them. All code reads and writes fields by
 * indexing the array with these offsets. The data length is the only multi-byte field that has
 * helpers.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform::aspi {

// The 80-byte request block of the SCSI pass-through service. Multi-byte
// numbers are little-endian. The data buffer and the completion event travel
// beside the block (see Layer::SendCommand); their fields stay 0.
inline constexpr std::size_t kRequestBlockSize = 80;
using RequestBlock = std::array<std::uint8_t, kRequestBlockSize>;

namespace block {
inline constexpr std::size_t kCommand = 0;
inline constexpr std::size_t kStatus = 1;
inline constexpr std::size_t kAdapter = 2;
inline constexpr std::size_t kFlags = 3;
// Target and logical unit are single bytes, so SgAdapter skips nodes whose ids exceed 255.
inline constexpr std::size_t kTarget = 8;
inline constexpr std::size_t kLun = 9;
// This is a four-byte little-endian field, to be read and written through DataLength and
// SetDataLength.
inline constexpr std::size_t kDataLength = 12;
inline constexpr std::size_t kDataAddress = 16;
inline constexpr std::size_t kSenseLength = 20;
inline constexpr std::size_t kCdbLength = 21;
inline constexpr std::size_t kAdapterStatus = 22;
inline constexpr std::size_t kTargetStatus = 23;
inline constexpr std::size_t kCompletionEvent = 24;
// The command bytes occupy offsets 48 to 63.
inline constexpr std::size_t kCdb = 48;
inline constexpr std::size_t kCdbCapacity = 16;
// The sense bytes occupy offsets 64 to 79, ending exactly at the block's 80 bytes.
inline constexpr std::size_t kSense = 64;
inline constexpr std::size_t kSenseCapacity = 16;

// Answer of an adapter inquiry: the number of adapters and the adapter's name.
inline constexpr std::size_t kAdapterCount = 8;
// The name bytes 10 to 25 overlap the data length, sense length, command length and status fields
// of an execute request. They are meaningful only in an inquiry answer.
inline constexpr std::size_t kAdapterName = 10;
inline constexpr std::size_t kAdapterNameSize = 16;
}  // namespace block

// Command codes.
inline constexpr std::uint8_t kCommandAdapterInquiry = 0;
inline constexpr std::uint8_t kCommandExecute = 2;
inline constexpr std::uint8_t kCommandRescanBus = 7;

// Flags.
inline constexpr std::uint8_t kFlagDataIn = 0x08;
// PassThrough rejects a request that sets both data flags.
inline constexpr std::uint8_t kFlagDataOut = 0x10;
inline constexpr std::uint8_t kFlagEventNotify = 0x40;

// Request status (byte 1).
inline constexpr std::uint8_t kStatusPending = 0x00;
inline constexpr std::uint8_t kStatusDone = 0x01;
inline constexpr std::uint8_t kStatusError = 0x04;
inline constexpr std::uint8_t kStatusInvalidCommand = 0x80;
inline constexpr std::uint8_t kStatusInvalidAdapter = 0x81;
inline constexpr std::uint8_t kStatusNoDevice = 0x82;
inline constexpr std::uint8_t kStatusInvalidRequest = 0xE0;
inline constexpr std::uint8_t kStatusNoAdapters = 0xE8;

// Adapter status (byte 22).
inline constexpr std::uint8_t kAdapterOk = 0x00;
inline constexpr std::uint8_t kAdapterTimeout = 0x09;
inline constexpr std::uint8_t kAdapterBusReset = 0x0E;
inline constexpr std::uint8_t kAdapterParityError = 0x0F;
inline constexpr std::uint8_t kAdapterSelectionTimeout = 0x11;
inline constexpr std::uint8_t kAdapterDataOverrun = 0x12;
inline constexpr std::uint8_t kAdapterPhaseError = 0x14;

// Target status (byte 23).
inline constexpr std::uint8_t kTargetGood = 0x00;
inline constexpr std::uint8_t kTargetCheckCondition = 0x02;
inline constexpr std::uint8_t kTargetBusy = 0x08;

// Example: bytes 12 to 15 holding 00 10 00 00 give 0x1000, which is 4096.
inline std::uint32_t DataLength(const RequestBlock& request) {
  return std::uint32_t{request[block::kDataLength]} | (std::uint32_t{request[block::kDataLength + 1]} << 8) |
         (std::uint32_t{request[block::kDataLength + 2]} << 16) |
         (std::uint32_t{request[block::kDataLength + 3]} << 24);
}

// This is the inverse of DataLength and writes the lowest byte first.
inline void SetDataLength(RequestBlock& request, std::uint32_t length) {
  for (std::size_t i = 0; i < 4; ++i) {
    request[block::kDataLength + i] = static_cast<std::uint8_t>(length >> (8 * i));
  }
}

}  // namespace platform::aspi
