/*
 * Smooths a line of 32-bit values with a Gaussian whose sigma depends on the position and the
 * resolution, in two forms that must agree. GaussianSmoother caches one half-kernel per sigma for
 * the current line length and trims each kernel to its reach, the last non-zero weight. It lays
 * the line out once with mirror or zero padding, then picks a kernel for each position through
 * SmoothingWidth and SmoothingSigma. GaussianSmooth routes calls through a thread-local smoother.
 * GaussianSmoothDirect recomputes every term over all 2n + 1 weights as the reference. Outputs are
 * truncated and clamped to the uint32 range.
 */
#include "adjust/GaussianSmooth.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

constexpr int kNarrowWidth = 10;

// The weight is unnormalised; both smoothers divide by the kernel's own sum, so no constant factor
// is needed.
double Weight(std::int64_t j, int sigma) {
  const double s = sigma;
  return std::exp(-static_cast<double>(j * j) / (2.0 * s * s));
}

std::uint32_t ToOutput(double value) {
  // Written as !(value > 0.0) so that NaN, zero and negatives all give 0.
  if (!(value > 0.0)) {
    return 0;
  }
  return value >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(value);
}

void CheckSigma(int sigma) {
  if (sigma < 1 || sigma > kMaxSmoothingSigma) {
    throw std::invalid_argument("smoothing sigma " + std::to_string(sigma) + " is outside 1.." +
                                std::to_string(kMaxSmoothingSigma));
  }
}

}  // namespace

int SmoothingWidth(std::size_t i, std::size_t n, int baseWidth) {
  // p is the position in whole percent, truncated; n = 0 gives p = 0. With base width 11, p 85
  // gives 11 - 25 = -14, which is raised to 10; p 95 gives 36, which is capped at 11.
  const auto p = static_cast<std::int64_t>(n == 0 ? 0 : i * 100 / n);
  std::int64_t widened = baseWidth;
  if (p > 80) {
    widened = baseWidth + 5 * (p - 90);
  } else if (p < 20) {
    widened = baseWidth + 5 * (10 - p);
  }
  // The value is raised to at least 10 and then capped at the base width. The result therefore
  // lies in 10..baseWidth, or equals the base width when that is below 10.
  return static_cast<int>(std::min<std::int64_t>(baseWidth, std::max<std::int64_t>(widened, kNarrowWidth)));
}

int SmoothingSigma(int resolution, int width) {
  // Truncates: width 11 gives 11 at 300 and 22 at 600, while width 2 at 100 gives 0, which
  // CheckSigma rejects.
  return static_cast<int>(std::int64_t{resolution} * width / 300);
}

int LargestSmoothingSigma(int resolution, int baseWidth) {
  // The width never exceeds the base width, and a base width below 10 is
  // used unchanged everywhere.
  return SmoothingSigma(resolution, baseWidth);
}

bool IsSmoothingWidthUsable(int resolution, int baseWidth) {
  // The width is the base width or 10, so both must give a sigma in range.
  const int smallest = SmoothingSigma(resolution, std::min(baseWidth, kNarrowWidth));
  const int largest = LargestSmoothingSigma(resolution, baseWidth);
  return smallest >= 1 && largest <= kMaxSmoothingSigma;
}

std::size_t MirrorIndex(std::int64_t index, std::size_t n) {
  const auto period = static_cast<std::int64_t>(2 * n);
  // With n 5: index 6 gives 6 mod 10 = 6, then 10 - 6 - 1 = 3; index -2 gives 2; index 12 gives 2.
  auto m = static_cast<std::size_t>((index < 0 ? -index : index) % period);
  if (m >= n) {
    m = 2 * n - m - 1;
  }
  return m;
}

const GaussianSmoother::Kernel& GaussianSmoother::KernelFor(int sigma, std::size_t n) {
  CheckSigma(sigma);
  if (kernelLength_ != n) {
    // A new line length: every kernel is rebuilt when it is next needed.
    for (Kernel& kernel : kernels_) {
      kernel.weights.clear();
    }
    kernelLength_ = n;
  }
  // Indexed directly by sigma; CheckSigma keeps sigma within 1..kMaxSmoothingSigma, the vector's
  // last index.
  Kernel& kernel = kernels_[static_cast<std::size_t>(sigma)];
  if (kernel.weights.empty()) {
    // Only j = 0..n is stored, since the weight is symmetric. reach ends at the last j whose
    // weight is not exactly 0 in double precision.
    kernel.weights.resize(n + 1);
    kernel.reach = 0;
    for (std::size_t j = 0; j <= n; ++j) {
      kernel.weights[j] = Weight(static_cast<std::int64_t>(j), sigma);
      if (kernel.weights[j] != 0.0) {
        kernel.reach = j;
      }
    }
    // The sum in the order of the direct form: j = -n .. n.
    double sum = 0.0;
    for (std::int64_t j = -static_cast<std::int64_t>(n); j <= static_cast<std::int64_t>(n); ++j) {
      sum += kernel.weights[static_cast<std::size_t>(j < 0 ? -j : j)];
    }
    kernel.sum = sum;
  }
  return kernel;
}

std::vector<std::uint32_t> GaussianSmoother::Smooth(const std::vector<std::uint32_t>& values, int resolution,
                                                    bool mirror, int baseWidth) {
  const std::size_t n = values.size();
  std::vector<std::uint32_t> out(n);
  if (n == 0) {
    return out;
  }
  // The widest reach any kernel of this line may need, laid out mirrored
  // around the line once (or with zeros beyond it without mirror edges,
  // which adds nothing to the sums).
  const int largest = LargestSmoothingSigma(resolution, baseWidth);
  CheckSigma(largest);
  // For a fixed j the weight grows with sigma, so the largest sigma has the largest reach. Padding
  // for it therefore covers every kernel this line uses.
  const std::size_t reach = KernelFor(largest, n).reach;
  // padded[reach + k] holds value k, with reach mirrored or zero entries on each side.
  // MirrorIndex's 2n period also handles a reach larger than n.
  std::vector<double> padded(n + 2 * reach);
  for (std::size_t k = 0; k < padded.size(); ++k) {
    const std::int64_t index = static_cast<std::int64_t>(k) - static_cast<std::int64_t>(reach);
    if (mirror) {
      padded[k] = values[MirrorIndex(index, n)];
    } else {
      padded[k] = index >= 0 && index < static_cast<std::int64_t>(n) ? values[static_cast<std::size_t>(index)] : 0.0;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Kernel& kernel = KernelFor(SmoothingSigma(resolution, SmoothingWidth(i, n, baseWidth)), n);
    const std::size_t r = kernel.reach;
    // Terms in the order j = -r .. r, as the direct form adds the non-zero
    // ones; padded[reach + i + j] is v(i + j).
    const double* v = padded.data() + (reach + i - r);
    const double* w = kernel.weights.data();
    double sum = 0.0;
    // The two loops walk the weights r..1 and then 0..r, that is j = -r..r. The additions thus
    // happen in GaussianSmoothDirect's order and round identically.
    for (std::size_t k = 0; k < r; ++k) {
      sum += w[r - k] * v[k];
    }
    for (std::size_t k = r; k <= 2 * r; ++k) {
      sum += w[k - r] * v[k];
    }
    // Always divides by the full 2n + 1 weight sum, also with zero padding, so output near the
    // ends is pulled toward zero in that mode.
    out[i] = ToOutput(sum / kernel.sum);
  }
  return out;
}

std::vector<std::uint32_t> GaussianSmooth(const std::vector<std::uint32_t>& values, int resolution, bool mirror,
                                          int baseWidth) {
  // One smoother per thread, so its cache is shared by no other thread and persists across that
  // thread's calls; a new line length clears it.
  thread_local GaussianSmoother smoother;
  return smoother.Smooth(values, resolution, mirror, baseWidth);
}

std::vector<std::uint32_t> GaussianSmoothDirect(const std::vector<std::uint32_t>& values, int resolution, bool mirror,
                                                int baseWidth) {
  const std::size_t n = values.size();
  const auto sn = static_cast<std::int64_t>(n);
  std::vector<std::uint32_t> out(n);
  // Built afresh on every call and indexed by sigma; each kernel holds all 2n + 1 weights at index
  // j + n.
  std::vector<std::vector<double>> kernels(kMaxSmoothingSigma + 1);
  std::vector<double> sums(kMaxSmoothingSigma + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const int sigma = SmoothingSigma(resolution, SmoothingWidth(i, n, baseWidth));
    CheckSigma(sigma);
    std::vector<double>& kernel = kernels[static_cast<std::size_t>(sigma)];
    if (kernel.empty()) {
      kernel.resize(2 * n + 1);
      for (std::int64_t j = -sn; j <= sn; ++j) {
        kernel[static_cast<std::size_t>(j + sn)] = Weight(j, sigma);
        sums[static_cast<std::size_t>(sigma)] += kernel[static_cast<std::size_t>(j + sn)];
      }
    }
    double sum = 0.0;
    for (std::int64_t j = -sn; j <= sn; ++j) {
      const std::int64_t index = static_cast<std::int64_t>(i) + j;
      double v = 0.0;
      if (mirror) {
        v = values[MirrorIndex(index, n)];
      } else if (index >= 0 && index < sn) {
        v = values[static_cast<std::size_t>(index)];
      } else {
        continue;
      }
      sum += kernel[static_cast<std::size_t>(j + sn)] * v;
    }
    out[i] = ToOutput(sum / sums[static_cast<std::size_t>(sigma)]);
  }
  return out;
}
