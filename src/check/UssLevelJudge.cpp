/*
 * Turns a stream of level and noise readings into pass, fail or go on. The current in-range run
 * and the total number of readings are kept between calls.
 */
#include "check/UssLevelJudge.h"

#include <algorithm>

#include "platform/Clock.h"

namespace check {

UssLevelJudge::UssLevelJudge(const Limits& limits) : limits_(limits) {
  for (int* bound : {&limits_.levelMin, &limits_.levelMax, &limits_.noiseMin, &limits_.noiseMax}) {
    *bound = std::clamp(*bound, 0, 255);
  }
}

int UssLevelJudge::Update(std::uint8_t level, std::uint8_t noise) {
  return Update(level, noise, platform::Clock::Now());
}

int UssLevelJudge::Update(std::uint8_t level, std::uint8_t noise, std::uint64_t nowMs) {
  // A start of 0 means "no run"; a clock that reads 0 starts at 1.
  const std::uint64_t now = nowMs == 0 ? 1 : nowMs;
  if (total_ == 0) {
    firstTick_ = now;
  }
  const bool inRange =
      limits_.levelMin <= level && level <= limits_.levelMax && limits_.noiseMin <= noise && noise <= limits_.noiseMax;
  if (!inRange) {
    runStart_ = 0;
    runCount_ = 0;
  } else {
    if (runStart_ == 0) {
      runStart_ = now;
    } else if (now - runStart_ > static_cast<std::uint64_t>(std::max(limits_.passTimeMs, 0)) &&
               runCount_ > static_cast<std::uint64_t>(std::max(limits_.passCount, 0))) {
      return kPass;
    }
    ++runCount_;
  }
  // Fails only on a reading that is out of range (runCount_ reset to 0). total_ counts the
  // readings before this one. With the defaults, that means more than 5000 ms after the first
  // reading and more than 50 earlier readings. Negative limits act as 0.
  if (now - firstTick_ > static_cast<std::uint64_t>(std::max(limits_.failTimeMs, 0)) &&
      total_ > static_cast<std::uint64_t>(std::max(limits_.failCount, 0)) && runCount_ == 0) {
    return kFail;
  }
  ++total_;
  return kGoOn;
}

}  // namespace check
