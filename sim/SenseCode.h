#pragma once

#include <cstdint>

namespace sim {

// Sense key, additional sense code and qualifier of a failed command.
struct SenseCode {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;

  friend bool operator==(const SenseCode&, const SenseCode&) = default;
};

// The answers this scanner's firmware gives.
namespace sense {
inline constexpr SenseCode kNone{0x0, 0x00, 0x00};
inline constexpr SenseCode kBecomingReady{0x2, 0x04, 0x01};
inline constexpr SenseCode kNotReady{0x2, 0x04, 0x00};
inline constexpr SenseCode kJam{0x3, 0x80, 0x00};
inline constexpr SenseCode kCoverOpen{0x3, 0x80, 0x01};
inline constexpr SenseCode kNoPaper{0x3, 0x3A, 0x00};
inline constexpr SenseCode kHardwareError{0x4, 0x80, 0x04};
inline constexpr SenseCode kParameterListLength{0x5, 0x1A, 0x00};
inline constexpr SenseCode kInvalidOpcode{0x5, 0x20, 0x00};
inline constexpr SenseCode kInvalidFieldInCdb{0x5, 0x24, 0x00};
inline constexpr SenseCode kInvalidFieldInParameters{0x5, 0x26, 0x00};
inline constexpr SenseCode kCommandSequence{0x5, 0x2C, 0x00};
}  // namespace sense

}  // namespace sim
