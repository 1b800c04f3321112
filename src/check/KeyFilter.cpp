/*
 * Debounces each of the 32 status bits on its own, tracking how many consecutive readings had it
 * set and when the first of them came. The mutex lets Update be called from several threads.
 */
#include "check/KeyFilter.h"

#include "platform/Clock.h"

namespace check {

KeyFilter::KeyFilter(std::uint32_t timeThresholdMs, std::uint32_t countThreshold)
    : timeThreshold_(timeThresholdMs), countThreshold_(countThreshold) {}

std::uint32_t KeyFilter::Update(std::uint32_t word) {
  return Update(word, platform::Clock::Now());
}

std::uint32_t KeyFilter::Update(std::uint32_t word, std::uint64_t nowMs) {
  std::lock_guard lock(mutex_);
  // A start time of 0 means "not running"; a clock that reads 0 starts at 1.
  const std::uint64_t now = nowMs == 0 ? 1 : nowMs;
  std::uint32_t confirmed = 0;
  for (unsigned bit = 0; bit < 32; ++bit) {
    BitState& state = bits_[bit];
    if ((word & (1u << bit)) == 0) {
      state = {};
      continue;
    }
    if (state.start == 0) {
      state.start = now;
    } else if (now - state.start > timeThreshold_ && state.count > countThreshold_) {
      confirmed |= 1u << bit;
    }
    ++state.count;
  }
  return confirmed;
}

}  // namespace check
