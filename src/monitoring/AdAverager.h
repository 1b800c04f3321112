#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

// The AD converter readings of the last `count` reads and their per-channel
// average. A reading is the scanner's 16 AD bytes; the average of a channel
// over n readings is (sum + n / 2) / n.
class AdAverager {
 public:
  static constexpr std::size_t kChannels = 16;
  static constexpr int kMinimumCount = 1;
  static constexpr int kMaximumCount = 30;

  // Counts outside 1..30 are not taken (false).
  bool SetCount(int count);
  int Count() const { return count_; }

  // Appends one reading (the first 16 bytes; a shorter one is refused with
  // false) and drops the oldest so that at most `count` remain.
  bool Add(std::span<const std::uint8_t> reading);
  std::size_t Readings() const { return bytes_.size() / kChannels; }

  // The averages, or nothing before the first reading.
  std::optional<std::array<std::uint8_t, kChannels>> Averages() const;

 private:
  int count_ = kMinimumCount;
  std::deque<std::uint8_t> bytes_;
};
