/*
 * Holds the pixel arithmetic of the 8-bit test scan as free functions with no shared state.
 * ReadoutToPixelOrder uses SegmentLengths to turn the sensor's interleaved read-out into pixel
 * order. CorrectPixel then scales each pixel with TestScanCoefficient from one white and one black
 * reference value. CorrectFarWhiteValues matches the far white reference to the near one, and
 * LoadReferenceText reads saved references back.
 */
#include "adjust/TestScanLine8.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "base/CSumBuf.h"
#include "link/CCmdError.h"

namespace {

constexpr double kCoefficientTarget = 3000.0;
constexpr double kBlackTo8Bit = 0.0625;

struct SegmentSlot {
  std::size_t side;
  std::size_t segment;
};

// The read-out order of one group.
constexpr SegmentSlot kSimplexGroup[] = {{0, 2}, {0, 0}, {0, 1}};
constexpr SegmentSlot kDuplexGroup[] = {{0, 2}, {0, 0}, {1, 1}, {0, 1}, {1, 2}, {1, 0}};

}  // namespace

std::array<std::size_t, 3> SegmentLengths(std::size_t width) {
  std::array<std::size_t, 3> lengths{};
  for (std::size_t s = 0; s < 3; ++s) {
    // Example: width 10 gives 4, 3, 3; width 11 gives 4, 4, 3.
    lengths[s] = width / 3 + (s < width % 3 ? 1 : 0);
  }
  return lengths;
}

void ReadoutToPixelOrder(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination, std::size_t width,
                         int sides) {
  const std::array<std::size_t, 3> lengths = SegmentLengths(width);
  const std::array<std::size_t, 3> starts = {0, lengths[0], lengths[0] + lengths[1]};
  const std::span<const SegmentSlot> group =
      sides == 2 ? std::span<const SegmentSlot>(kDuplexGroup) : std::span<const SegmentSlot>(kSimplexGroup);
  const std::size_t pixels = width * static_cast<std::size_t>(sides == 2 ? 2 : 1);
  std::size_t next = 0;
  // Segment 0 is never shorter than the others, so its length is the number of groups; a skipped
  // slot consumes no source sample.
  for (std::size_t g = 0; g < lengths[0]; ++g) {
    for (const SegmentSlot& slot : group) {
      if (g >= lengths[slot.segment]) {
        continue;
      }
      // Counting back from each segment's end puts the last pixel first. Example, simplex width 4
      // (lengths 2, 1, 1, starts 0, 2, 3): source a, b, c, d lands as d, b, c, a.
      const std::size_t target = slot.side * width + starts[slot.segment] + lengths[slot.segment] - 1 - g;
      // A sample past the source or a target past the destination is dropped, but `next` still
      // advances so later samples keep their slots.
      if (next < source.size() && target < std::min(pixels, destination.size())) {
        destination[target] = source[next];
      }
      ++next;
    }
  }
}

double TestScanCoefficient(std::uint32_t white, std::uint32_t black) {
  const std::uint32_t difference = white - black;
  if (difference == 0) {
    return std::numeric_limits<double>::infinity();
  }
  return kCoefficientTarget / static_cast<double>(difference);
}

std::uint8_t CorrectPixel(std::uint8_t pixel, std::uint32_t white, std::uint32_t black) {
  const double term = static_cast<double>(pixel) - static_cast<double>(black) * kBlackTo8Bit;
  // Handled before the coefficient is taken, since a zero term times the infinite coefficient
  // would give NaN. Example: pixel 100, white 3200, black 160: term 100 - 10 = 90, x 3000 / 3040
  // gives 88.8, stored as 88.
  if (white == black) {
    return term > 0.0 ? 255 : 0;
  }
  const double value = term * TestScanCoefficient(white, black);
  return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

void CorrectFarWhiteValues(CSumBuf& farWhite, const CSumBuf& nearWhite) {
  // Values past the shorter buffer's size are left unchanged.
  const std::size_t n = std::min(farWhite.GetSize(), nearWhite.GetSize());
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t far = farWhite[i];
    const std::uint32_t near = nearWhite[i];
    // Taking the near value avoids dividing by zero.
    if (far == 0) {
      farWhite[i] = near;
      continue;
    }
    const double scaled = static_cast<double>(far) * (static_cast<double>(near) / static_cast<double>(far));
    farWhite[i] = static_cast<std::uint32_t>(std::clamp(scaled, 0.0, 4294967295.0));
  }
}

std::optional<CSumBuf> LoadReferenceText(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) {
    return std::nullopt;
  }
  CSumBuf values;
  std::vector<std::uint32_t> read;
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Drops the CR of files with CRLF line ends.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    // Blank lines are skipped but still counted, so an error names the file's own line.
    if (line.empty()) {
      continue;
    }
    std::size_t used = 0;
    long long value = -1;
    try {
      // `used` must reach the line's end, so trailing text such as "12x" is refused; a conversion
      // exception sets it to 0 for the same refusal.
      value = std::stoll(line, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // SaveText writes signed numbers: a value above 2^31 comes back negative.
    if (used != line.size() || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::uint32_t>::max()) {
      throw CCmdError(path.filename().string() + ": line " + std::to_string(number) + " is not a reference value");
    }
    // Negative values wrap back: -1 becomes 4294967295, -2147483648 becomes 2147483648.
    read.push_back(static_cast<std::uint32_t>(value));
  }
  // A file that exists but holds no values gives an empty buffer, not nothing.
  values.SetSize(read.size());
  std::copy(read.begin(), read.end(), values.begin());
  values.SetCount(1);
  return values;
}
