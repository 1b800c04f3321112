/*
 * Keeps process-wide clock state in function-local statics: the scale, the skipped milliseconds
 * and the start instant, which is fixed at first use. Sleep scales a wait, sleeps the real part
 * and credits the rest to skipped time. For example, at scale 0.25 Sleep(1000) sleeps 250 ms and
 * adds 750, so Now moves on by 1000.
 */
#include "platform/Clock.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace platform {
namespace {

// std::stod parses a leading number, so "0.5x" gives 0.5. Text with no number throws and a
// negative value is ignored; both leave the scale at 1.
double InitialScale() {
  if (const char* text = std::getenv("LUMO_TIME_SCALE")) {
    try {
      const double scale = std::stod(text);
      if (scale >= 0.0) {
        return scale;
      }
    } catch (const std::exception&) {
      // A malformed value leaves the clock running in real time.
    }
  }
  return 1.0;
}

std::atomic<double>& Scale() {
  static std::atomic<double> scale{InitialScale()};
  return scale;
}

std::atomic<std::int64_t>& SkippedMilliseconds() {
  static std::atomic<std::int64_t> skipped{0};
  return skipped;
}

const std::chrono::steady_clock::time_point& StartTime() {
  static const auto start = std::chrono::steady_clock::now();
  return start;
}

}  // namespace

void Clock::SetTimeScale(double scale) {
  Scale().store(scale < 0.0 ? 0.0 : scale);
}

double Clock::TimeScale() {
  return Scale().load();
}

std::uint64_t Clock::Now() {
  const auto real = std::chrono::duration_cast<Milliseconds>(std::chrono::steady_clock::now() - StartTime());
  return static_cast<std::uint64_t>(real.count() + SkippedMilliseconds().load());
}

Clock::Milliseconds Clock::RealDuration(Milliseconds logical) {
  if (logical.count() <= 0) {
    return Milliseconds{0};
  }
  // The product is truncated: 3 ms at scale 0.5 gives 1 ms.
  return Milliseconds{static_cast<Milliseconds::rep>(static_cast<double>(logical.count()) * TimeScale())};
}

void Clock::AccountWait(Milliseconds logical, Milliseconds real) {
  // Above scale 1 the real time exceeds the logical time, so nothing is credited and Now follows
  // real time.
  if (logical > real) {
    SkippedMilliseconds().fetch_add((logical - real).count());
  }
}

void Clock::Sleep(Milliseconds duration) {
  const auto real = RealDuration(duration);
  if (real.count() > 0) {
    std::this_thread::sleep_for(real);
  }
  AccountWait(duration, real);
}

}  // namespace platform
