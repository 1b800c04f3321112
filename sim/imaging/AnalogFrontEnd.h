#pragma once

#include <cstdint>

// The analog front end of one sensor segment. The sensor signal is in input
// units; the front end subtracts the offset (a fixed number of input units
// per offset step, before the gain), amplifies and converts to 12 bits:
//
//   output = A(g) x (signal + dark - kOffsetStep x offset), clamped to 0..4095
//   A(g)   = (351 / 656) x (3g + 656) / (351 - g)        (A(0) = 1)
//
// With these two constants the offset formula of the model-based offset
// adjustment ((351 - g)(L - 10) x 156 / (1200g + 262400) offset steps) and the
// gain formula of the model-based gain adjustment hold exactly.
namespace sim::afe {

inline constexpr double kOffsetStep = 262400.0 / (156.0 * 351.0);  // 4.792 input units
inline constexpr int kMaxOutput = 4095;

constexpr double Amplification(int gain) {
  return (351.0 / 656.0) * (3.0 * gain + 656.0) / (351.0 - gain);
}

}  // namespace sim::afe
