#pragma once

#include <chrono>
#include <cstdint>

namespace ui {

// A time-out of a window measured on the platform clock, polled from one of
// the window's timers. It has passed when the clock's logical time reached
// its end (time that other waits skipped counts), or when its real part at
// the clock's time scale has elapsed; then the skipped rest is accounted to
// the clock, as Clock::Sleep does. At time scale 0 it passes at the first
// poll.
class ClockDeadline {
 public:
  void Start(std::chrono::milliseconds duration);
  void Stop();
  bool IsRunning() const { return running_; }
  // True once, when the time-out has passed; the deadline then stops.
  bool Poll();

 private:
  bool running_ = false;
  std::chrono::milliseconds duration_{0};
  std::uint64_t logicalEnd_ = 0;
  std::chrono::steady_clock::time_point realStart_;
  std::chrono::milliseconds realDuration_{0};
};

}  // namespace ui
