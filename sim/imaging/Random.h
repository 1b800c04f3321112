#pragma once

#include <cstdint>

namespace sim {

// Small deterministic generators for the model's fixed patterns and noise.
constexpr std::uint64_t SplitMix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Uniform value in [-1, 1] derived from a key.
constexpr double UnitNoise(std::uint64_t key) {
  return static_cast<double>(SplitMix64(key) >> 11) * (2.0 / 9007199254740992.0) - 1.0;
}

class Xorshift64 {
 public:
  explicit Xorshift64(std::uint64_t seed) : state_(SplitMix64(seed) | 1) {}
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // Approximately normal with mean 0 and deviation 1 (sum of four uniforms).
  double Gaussian() {
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
      sum += static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
    }
    return (sum - 2.0) * 1.7320508075688772;
  }

 private:
  std::uint64_t state_;
};

}  // namespace sim
