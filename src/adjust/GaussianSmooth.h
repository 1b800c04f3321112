#pragma once

#include <cstdint>
#include <vector>

// The smoothing of the white-sheet correction data: every output value is
// the Gaussian-weighted mean of the whole line, with a sigma that depends on
// the position (narrower near both ends) and on the resolution.

// Profile value (section "General") with the base width, and its default.
inline constexpr const char* kDokotaiFilterWidthEntry = "DokotaiFilterWidth";
inline constexpr int kDokotaiFilterWidthDefault = 11;
// Kernels exist for sigma 1 to this.
inline constexpr int kMaxSmoothingSigma = 199;

// The width at position i of n values for the base width w: w' = w + 5 (p -
// 90) when p > 80, w + 5 (10 - p) when p < 20, else w, with p = 100 i / n;
// the width is min(w, max(w', 10)).
int SmoothingWidth(std::size_t i, std::size_t n, int baseWidth);
// sigma = resolution * width / 300.
int SmoothingSigma(int resolution, int width);
// The largest sigma any position of a line gets with this base width.
int LargestSmoothingSigma(int resolution, int baseWidth);
// Whether every sigma of this base width at `resolution` is 1..199.
bool IsSmoothingWidthUsable(int resolution, int baseWidth);

// The smoothing with the kernels for the line's length kept between calls
// (one smoother per thread). Weights that are exactly 0 in double precision
// are left out of the sums, and the mirrored line is laid out once, so the
// result is the same value for value as GaussianSmoothDirect.
class GaussianSmoother {
 public:
  // `values` smoothed with mirror edges (or without them: terms outside the
  // line left out, the divisor unchanged). Every sigma the line needs must
  // be 1..199 (IsSmoothingWidthUsable); std::invalid_argument otherwise.
  std::vector<std::uint32_t> Smooth(const std::vector<std::uint32_t>& values, int resolution, bool mirror,
                                    int baseWidth);

 private:
  struct Kernel {
    std::vector<double> weights;  // k_j for j = 0..n (symmetric)
    double sum = 0.0;             // over all 2n + 1 weights
    std::size_t reach = 0;        // the largest j whose weight is not 0
  };
  const Kernel& KernelFor(int sigma, std::size_t n);

  std::vector<Kernel> kernels_ = std::vector<Kernel>(kMaxSmoothingSigma + 1);
  std::size_t kernelLength_ = 0;
};

// The smoothing through a smoother of the calling thread.
std::vector<std::uint32_t> GaussianSmooth(const std::vector<std::uint32_t>& values, int resolution, bool mirror,
                                          int baseWidth);

// The same, term by term over all 2n + 1 weights with a fresh kernel: the
// form the smoother must match exactly (for tests and the benchmark).
std::vector<std::uint32_t> GaussianSmoothDirect(const std::vector<std::uint32_t>& values, int resolution, bool mirror,
                                                int baseWidth);

// The index of i + j (any integer) on a line of n values with mirror edges:
// m = |i + j| mod 2n, then 2n - m - 1 when m >= n.
std::size_t MirrorIndex(std::int64_t index, std::size_t n);
