#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

// Every fixed wait of the tool (device restarts, motor checks, flash delays,
// arrival time-outs) goes through this clock. The time scale stretches the
// real part of a wait: 1 waits for real, 0 does not wait at all. Whatever a
// wait does not spend in real time is added to the clock's skipped time, so
// Now() still moves on by the full logical amount and polling loops that
// compare time stamps end as they would on a real scanner.
class Clock {
 public:
  using Milliseconds = std::chrono::milliseconds;

  static void SetTimeScale(double scale);
  static double TimeScale();

  // Logical milliseconds since an arbitrary start: real time plus skipped time.
  static std::uint64_t Now();

  // Sleeps for the logical duration.
  static void Sleep(Milliseconds duration);

  // The real duration that a logical wait takes at the current scale.
  static Milliseconds RealDuration(Milliseconds logical);

  // Records that a wait of `logical` ended after `real` of real time.
  static void AccountWait(Milliseconds logical, Milliseconds real);

  // Waits on a condition variable for at most the logical time-out.
  // Returns the predicate's final value.
  template <class Predicate>
  static bool WaitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, Milliseconds timeout,
                      Predicate predicate) {
    const auto real = RealDuration(timeout);
    const auto started = std::chrono::steady_clock::now();
    const bool done = condition.wait_for(lock, real, predicate);
    if (!done) {
      AccountWait(timeout, std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - started));
    }
    return done;
  }
};

}  // namespace platform
