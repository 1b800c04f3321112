/*
 * Lays out the stored code, incorrect-length flag and information value as 18 fixed-format sense
 * bytes.
 */
#include "sim/SenseData.h"

#include "sim/Bytes.h"

namespace sim {

SenseData::SenseData(SenseCode code, bool incorrectLength, std::uint32_t information)
    : code_(code), incorrectLength_(incorrectLength), information_(information) {}

std::vector<std::uint8_t> SenseData::Bytes() const {
  std::vector<std::uint8_t> bytes(kSize, 0);
  const bool informationValid = incorrectLength_ || information_ != 0;
  // Bit 7 marks the information field valid, set whenever the incorrect-length flag or nonzero
  // information is reported.
  bytes[0] = informationValid ? 0xF0 : 0x70;
  bytes[2] = static_cast<std::uint8_t>((code_.key & 0x0F) | (incorrectLength_ ? 0x20 : 0x00));
  PutU32(bytes, 3, information_);
  // Additional length counts the bytes after byte 7, here 18 - 8 = 10.
  bytes[7] = static_cast<std::uint8_t>(kSize - 8);
  bytes[12] = code_.asc;
  bytes[13] = code_.ascq;
  return bytes;
}

}  // namespace sim
