/*
 * Keeps the last count readings as one flat queue of 16-byte groups and averages each channel,
 * rounding to the nearest whole value.
 */
#include "monitoring/AdAverager.h"

bool AdAverager::SetCount(int count) {
  if (count < kMinimumCount || count > kMaximumCount) {
    return false;
  }
  count_ = count;
  return true;
}

bool AdAverager::Add(std::span<const std::uint8_t> reading) {
  if (reading.size() < kChannels) {
    return false;
  }
  bytes_.insert(bytes_.end(), reading.begin(), reading.begin() + kChannels);
  // Lowering the count trims nothing until the next Add, so Averages still covers the older,
  // longer run.
  const std::size_t keep = static_cast<std::size_t>(count_) * kChannels;
  while (bytes_.size() > keep) {
    bytes_.pop_front();
  }
  return true;
}

std::optional<std::array<std::uint8_t, AdAverager::kChannels>> AdAverager::Averages() const {
  const std::size_t n = bytes_.size() / kChannels;
  if (n == 0) {
    return std::nullopt;
  }
  std::array<std::uint32_t, kChannels> sums{};
  // Readings lie back to back, so i % 16 is the channel of byte i.
  for (std::size_t i = 0; i < n * kChannels; ++i) {
    sums[i % kChannels] += bytes_[i];
  }
  std::array<std::uint8_t, kChannels> averages{};
  for (std::size_t channel = 0; channel < kChannels; ++channel) {
    // With a sum of 3 over n = 2, (3 + 1) / 2 gives 2, so 1.5 rounds up; 30 readings of 255 stay
    // far inside 32 bits.
    averages[channel] = static_cast<std::uint8_t>((sums[channel] + n / 2) / n);
  }
  return averages;
}
