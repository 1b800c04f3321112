#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace sim {

// The two 128-byte service data pages the scanner keeps in its
// non-volatile memory (data type 8Ch, qualifiers 0 and 1).
struct ServicePages {
  static constexpr std::size_t kSize = 128;
  // Page 0: usage counters (32-bit big-endian) and the serial number.
  static constexpr std::size_t kTotalCount = 4;
  static constexpr std::size_t kFrontPages = 8;
  static constexpr std::size_t kBackPages = 12;
  static constexpr std::size_t kFeedCount = 28;
  static constexpr std::size_t kJamP01 = 32;
  static constexpr std::size_t kJamP02 = 36;
  static constexpr std::size_t kJamP03 = 40;
  static constexpr std::size_t kDoubleFeedCount = 44;
  static constexpr std::size_t kReplacement1 = 68;
  static constexpr std::size_t kReplacement2 = 76;
  static constexpr std::size_t kReplacement3 = 84;
  static constexpr std::size_t kSerialNumber = 108;
  static constexpr std::size_t kSerialNumberSize = 16;
  // Page 1: settings.
  static constexpr std::size_t kSleepTime = 12;
  static constexpr std::size_t kMaxDocumentLength = 16;  // micrometres

  std::array<std::uint8_t, kSize> counters{};
  std::array<std::uint8_t, kSize> settings{};

  static ServicePages Factory(const std::string& serialNumber);

  std::uint32_t Counter(std::size_t offset) const;
  void SetCounter(std::size_t offset, std::uint32_t value);
  void Increment(std::size_t offset, std::uint32_t by = 1);
  std::string SerialNumber() const;
  std::uint32_t SleepTime() const;
  std::uint32_t MaxDocumentLength() const;

  friend bool operator==(const ServicePages&, const ServicePages&) = default;
};

}  // namespace sim
