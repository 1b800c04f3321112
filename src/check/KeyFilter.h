#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace check {

// Filters key bounce (chattering) out of the 32-bit sensor status word. A
// bit is confirmed once it has been set in every reading for longer than
// the time threshold and in more than the count threshold readings; one
// reading with the bit clear starts it over. Time is the platform clock's.
class KeyFilter {
 public:
  KeyFilter(std::uint32_t timeThresholdMs, std::uint32_t countThreshold);

  // Feeds one reading; returns the bits confirmed by it.
  std::uint32_t Update(std::uint32_t word);
  // The same with the time of the reading given.
  std::uint32_t Update(std::uint32_t word, std::uint64_t nowMs);

 private:
  struct BitState {
    std::uint64_t start = 0;  // 0: not running
    std::uint32_t count = 0;
  };

  std::mutex mutex_;
  std::array<BitState, 32> bits_{};
  std::uint32_t timeThreshold_;
  std::uint32_t countThreshold_;
};

}  // namespace check
