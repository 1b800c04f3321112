/*
 * Tracks one time-out two ways: a logical end on platform::Clock::Now, and real steady_clock time
 * against Clock::RealDuration. Poll reports whichever passes first and stops, and the real path
 * hands the wait to AccountWait.
 */
#include "kit/ClockDeadline.h"

#include <algorithm>

#include "platform/Clock.h"

namespace ui {

void ClockDeadline::Start(std::chrono::milliseconds duration) {
  running_ = true;
  duration_ = duration;
  // A negative duration counts as 0, so the unsigned sum can't wrap.
  logicalEnd_ = platform::Clock::Now() + static_cast<std::uint64_t>(std::max<std::int64_t>(duration.count(), 0));
  realStart_ = std::chrono::steady_clock::now();
  realDuration_ = platform::Clock::RealDuration(duration);
}

void ClockDeadline::Stop() {
  running_ = false;
}

bool ClockDeadline::Poll() {
  if (!running_) {
    return false;
  }
  if (platform::Clock::Now() >= logicalEnd_) {
    running_ = false;
    return true;
  }
  const auto realElapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - realStart_);
  if (realElapsed >= realDuration_) {
    platform::Clock::AccountWait(duration_, realElapsed);
    running_ = false;
    return true;
  }
  return false;
}

}  // namespace ui
