/*
 * Keeps a row of 32-bit column sums and a count of how many lines were added into them. Lines are
 * added with AddLine8 or AddLine16 and whole buffers with Add; Average then divides by the count
 * and sets it to 1. The other members compare, rescale, split, join and save these rows.
 * Operations between two buffers touch only their common length, and splits copy the source first
 * so an output may be the buffer itself.
 */
#include "base/CSumBuf.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "platform/AtomicFile.h"

namespace {

// Returned by GetMinInRange when the range is empty.
constexpr std::uint32_t kNoMinimum = std::numeric_limits<std::uint32_t>::max();

// [begin, end) of `length` values from `start`, clipped to `size`.
std::pair<std::size_t, std::size_t> Range(std::size_t size, std::size_t start, std::ptrdiff_t length) {
  // Both ends are clipped, and a negative length means up to the end: size 10, start 8, length 5
  // gives [8, 10).
  const std::size_t begin = std::min(start, size);
  const std::size_t end = length < 0 ? size : std::min(size, begin + static_cast<std::size_t>(length));
  return {begin, end};
}

template <class Sample>
void AddSamples(std::uint32_t* __restrict values, const Sample* __restrict data, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    values[i] += data[i];
  }
}

}  // namespace

void CSumBuf::RemoveAt(std::size_t index, std::size_t count) {
  const std::size_t begin = std::min(index, values_.size());
  // An index past the end removes nothing; a count reaching past the end removes only up to the
  // end.
  const std::size_t end = begin + std::min(count, values_.size() - begin);
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(begin),
                values_.begin() + static_cast<std::ptrdiff_t>(end));
}

void CSumBuf::Zero() {
  std::fill(values_.begin(), values_.end(), 0U);
  count_ = 0;
}

void CSumBuf::AddLine8(const std::uint8_t* data, std::size_t n) {
  // Samples beyond the buffer's length are ignored, and the line is counted even when n is 0.
  AddSamples(values_.data(), data, std::min(n, values_.size()));
  ++count_;
}

void CSumBuf::AddLines8(const std::uint8_t* data, std::size_t n, std::size_t stride, std::size_t lines) {
  for (std::size_t line = 0; line < lines; ++line) {
    AddLine8(data + line * stride, n);
  }
}

void CSumBuf::AddLine16(const std::uint16_t* data, std::size_t n) {
  AddSamples(values_.data(), data, std::min(n, values_.size()));
  ++count_;
}

void CSumBuf::AddLines16(const std::uint16_t* data, std::size_t n, std::size_t stride, std::size_t lines) {
  for (std::size_t line = 0; line < lines; ++line) {
    // `stride` counts 16-bit samples, not bytes, because the pointer is std::uint16_t*.
    AddLine16(data + line * stride, n);
  }
}

void CSumBuf::Add(const CSumBuf& other) {
  // An empty buffer first takes the other's length, so adding into a fresh buffer copies it.
  if (values_.empty()) {
    values_.assign(other.values_.size(), 0);
  }
  const std::size_t n = std::min(values_.size(), other.values_.size());
  AddSamples(values_.data(), other.values_.data(), n);
  count_ += other.count_;
}

void CSumBuf::SubtractFloored(const CSumBuf& other) {
  const std::size_t n = std::min(values_.size(), other.values_.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Each difference stops at 0 and the count at 1: a count of 5 minus 7 gives 1.
    values_[i] = values_[i] > other.values_[i] ? values_[i] - other.values_[i] : 0;
  }
  count_ = std::max(count_ - other.count_, 1);
}

void CSumBuf::Subtract(const CSumBuf& other) {
  const std::size_t n = std::min(values_.size(), other.values_.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Unsigned, so a negative difference wraps modulo 2^32; the count is kept.
    values_[i] -= other.values_[i];
  }
}

void CSumBuf::SubtractWithFloor(const CSumBuf& other, std::uint32_t floor) {
  const std::size_t n = std::min(values_.size(), other.values_.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Computed in 64 bits so that other + floor cannot wrap. No result goes below `floor`: value
    // 10, other 4, floor 3 gives 6, while value 6 gives 3.
    const std::uint64_t limit = std::uint64_t{other.values_[i]} + floor;
    values_[i] = values_[i] < limit ? floor : values_[i] - other.values_[i];
  }
}

void CSumBuf::Average() {
  if (count_ != 1 && count_ > 0) {
    const auto count = static_cast<std::uint64_t>(count_);
    for (std::uint32_t& value : values_) {
      // Rounded to nearest: a count of 4 turns 10 into (10 + 2) / 4 = 3. The 64-bit count keeps
      // value + count / 2 from wrapping.
      value = static_cast<std::uint32_t>((value + count / 2) / count);
    }
  }
  // Also reached for a count of 0 or below, which leaves the values as they are.
  count_ = 1;
}

std::uint32_t CSumBuf::GetMax(std::size_t* index) const {
  return GetMaxInRange(0, -1, index);
}

std::uint32_t CSumBuf::GetMin(std::size_t* index) const {
  return GetMinInRange(0, -1, index);
}

std::uint32_t CSumBuf::GetMaxInRange(std::size_t start, std::ptrdiff_t length, std::size_t* index) const {
  const auto [begin, end] = Range(values_.size(), start, length);
  // An empty range yields 0 at index 0.
  std::uint32_t best = 0;
  std::size_t at = 0;
  if (begin < end) {
    const auto found = std::max_element(values_.begin() + static_cast<std::ptrdiff_t>(begin),
                                        values_.begin() + static_cast<std::ptrdiff_t>(end));
    best = *found;
    at = static_cast<std::size_t>(found - values_.begin());
  }
  if (index != nullptr) {
    *index = at;
  }
  return best;
}

std::uint32_t CSumBuf::GetMinInRange(std::size_t start, std::ptrdiff_t length, std::size_t* index) const {
  const auto [begin, end] = Range(values_.size(), start, length);
  std::uint32_t best = kNoMinimum;
  std::size_t at = 0;
  if (begin < end) {
    const auto found = std::min_element(values_.begin() + static_cast<std::ptrdiff_t>(begin),
                                        values_.begin() + static_cast<std::ptrdiff_t>(end));
    best = *found;
    at = static_cast<std::size_t>(found - values_.begin());
  }
  if (index != nullptr) {
    *index = at;
  }
  return best;
}

std::uint32_t CSumBuf::GetMean() const {
  if (values_.empty() || count_ <= 0) {
    return 0;
  }
  std::uint64_t sum = 0;
  for (std::uint32_t value : values_) {
    sum += value;
  }
  // The mean per line over all columns, rounded: values 10 and 20 with count 3 give (30 + 3) / 6 =
  // 5.
  const std::uint64_t divisor = values_.size() * static_cast<std::uint64_t>(count_);
  return static_cast<std::uint32_t>((sum + divisor / 2) / divisor);
}

void CSumBuf::Multiply(std::uint32_t factor) {
  for (std::uint32_t& value : values_) {
    // Wraps modulo 2^32 on overflow.
    value *= factor;
  }
}

void CSumBuf::Divide(std::uint32_t divisor) {
  // A zero divisor leaves the values unchanged.
  if (divisor == 0) {
    return;
  }
  for (std::uint32_t& value : values_) {
    value /= divisor;
  }
}

void CSumBuf::DivideBy(const CSumBuf& other) {
  const std::size_t n = std::min(values_.size(), other.values_.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Columns where the divisor is 0 keep their value.
    if (other.values_[i] != 0) {
      values_[i] /= other.values_[i];
    }
  }
}

void CSumBuf::Reverse() {
  std::reverse(values_.begin(), values_.end());
}

void CSumBuf::SplitHalves(CSumBuf& first, CSumBuf& second) const {
  const CSumBuf source = *this;  // `first` or `second` may be this buffer
  // An odd length gives the extra value to `second`: 5 values split into 2 and 3.
  const auto half = static_cast<std::ptrdiff_t>(source.values_.size() / 2);
  first.values_.assign(source.values_.begin(), source.values_.begin() + half);
  second.values_.assign(source.values_.begin() + half, source.values_.end());
  first.count_ = second.count_ = source.count_;
}

void CSumBuf::SplitThirds(CSumBuf& a, CSumBuf& b, CSumBuf& c) const {
  const CSumBuf source = *this;
  // The remainder goes to `c`: 7 values split into 2, 2 and 3.
  const auto third = static_cast<std::ptrdiff_t>(source.values_.size() / 3);
  const auto start = source.values_.begin();
  a.values_.assign(start, start + third);
  b.values_.assign(start + third, start + 2 * third);
  c.values_.assign(start + 2 * third, source.values_.end());
  a.count_ = b.count_ = c.count_ = source.count_;
}

void CSumBuf::SplitPairs(CSumBuf& even, CSumBuf& odd) const {
  const CSumBuf source = *this;
  even.values_.clear();
  odd.values_.clear();
  // Values alternate: indices 0, 2, 4 go to `even`, and 1, 3, 5 to `odd`.
  for (std::size_t i = 0; i < source.values_.size(); ++i) {
    (i % 2 == 0 ? even : odd).values_.push_back(source.values_[i]);
  }
  even.count_ = odd.count_ = source.count_;
}

void CSumBuf::SplitTriplets(CSumBuf& a, CSumBuf& b, CSumBuf& c) const {
  const CSumBuf source = *this;
  CSumBuf* parts[3] = {&a, &b, &c};
  for (CSumBuf* part : parts) {
    part->values_.clear();
  }
  for (std::size_t i = 0; i < source.values_.size(); ++i) {
    // Value i goes to part i % 3, so 7 values split into 3, 2 and 2.
    parts[i % 3]->values_.push_back(source.values_[i]);
  }
  a.count_ = b.count_ = c.count_ = source.count_;
}

void CSumBuf::Join(const CSumBuf& first, const CSumBuf& second) {
  std::vector<std::uint32_t> joined;
  joined.reserve(first.values_.size() + second.values_.size());
  joined.insert(joined.end(), first.values_.begin(), first.values_.end());
  joined.insert(joined.end(), second.values_.begin(), second.values_.end());
  // The count comes from `first` only. values_ is replaced last, so either input may be this
  // buffer.
  count_ = first.count_;
  values_ = std::move(joined);
}

void CSumBuf::Append(const CSumBuf& other) {
  const std::vector<std::uint32_t> appended = other.values_;  // `other` may be this buffer
  // The count is not changed.
  values_.insert(values_.end(), appended.begin(), appended.end());
}

// Spreads `items` over `bins` with an error term, one item per step. Each item lands in exactly
// one bin, so the counts sum to `items`: 5 items over 3 bins give 2, 2, 1. Zero bins give an empty
// result.
std::vector<std::size_t> CSumBuf::Distribute(std::size_t bins, std::size_t items) {
  std::vector<std::size_t> counts(bins, 0);
  if (bins == 0) {
    return counts;
  }
  const auto itemSteps = static_cast<std::int64_t>(items) - 1;
  const auto binSteps = static_cast<std::int64_t>(bins) - 1;
  std::size_t bin = 0;
  std::int64_t error = 0;
  for (std::size_t item = 0; item < items; ++item) {
    // The clamp keeps every count inside the array even if `bin` steps past the last index.
    ++counts[std::min(bin, bins - 1)];
    if (error > 0) {
      error -= binSteps;
    } else if (error < 0 || itemSteps < 2 * binSteps) {
      error += itemSteps - binSteps;
      ++bin;
    } else {
      error -= binSteps;
    }
  }
  return counts;
}

void CSumBuf::Resize(std::size_t size, int mode) {
  const std::size_t old = values_.size();
  if (size == old) {
    return;
  }
  std::vector<std::uint32_t> resized;
  resized.reserve(size);
  // An empty buffer has nothing to stretch and becomes zeros.
  if (old == 0) {
    resized.assign(size, 0);
  } else if (size > old) {
    // Growing repeats each value by its Distribute share: going from 3 values to 5 repeats them 2,
    // 2 and 1 times.
    const std::vector<std::size_t> repeats = Distribute(old, size);
    for (std::size_t i = 0; i < old; ++i) {
      resized.insert(resized.end(), repeats[i], values_[i]);
    }
  } else if (size > 0) {
    // Shrinking splits the old values into consecutive groups: going from 5 to 3 gives groups of
    // 2, 2 and 1, starting at 0, 2 and 4.
    const std::vector<std::size_t> groups = Distribute(size, old);
    std::vector<std::size_t> starts(size + 1, 0);
    for (std::size_t g = 0; g < size; ++g) {
      starts[g + 1] = starts[g] + groups[g];
    }
    auto first = [&](std::size_t g) { return values_.begin() + static_cast<std::ptrdiff_t>(starts[g]); };
    // Each pair of groups yields its maximum, then its minimum. A final unpaired group yields only
    // its maximum, so the output still has `size` values.
    if (mode == kResizeMaxMinPairs) {
      for (std::size_t g = 0; g < size; g += 2) {
        const std::size_t last = std::min(g + 2, size);
        const auto [low, high] = std::minmax_element(first(g), first(last));
        const bool empty = first(g) == first(last);
        resized.push_back(empty ? 0 : *high);
        if (last - g == 2) {
          resized.push_back(empty ? 0 : *low);
        }
      }
    } else {
      for (std::size_t g = 0; g < size; ++g) {
        const auto begin = first(g);
        const auto end = first(g + 1);
        // A group with no values yields 0.
        if (begin == end) {
          resized.push_back(0);
          continue;
        }
        switch (mode) {
          case kResizeMean: {
            std::uint64_t sum = 0;
            for (auto it = begin; it != end; ++it) {
              sum += *it;
            }
            // Rounded mean: a group of 7 and 8 gives (15 + 1) / 2 = 8.
            resized.push_back(static_cast<std::uint32_t>((sum + groups[g] / 2) / groups[g]));
            break;
          }
          case kResizeMax:
            resized.push_back(*std::max_element(begin, end));
            break;
          case kResizeMin:
            resized.push_back(*std::min_element(begin, end));
            break;
          default:
            // Any other mode keeps each group's first value.
            resized.push_back(*begin);
            break;
        }
      }
    }
  }
  // Shrinking to 0 leaves `resized` empty, which clears the buffer.
  values_ = std::move(resized);
}

bool CSumBuf::SaveBinary(const std::filesystem::path& path) const {
  std::string bytes;
  bytes.reserve(values_.size() * 4);
  for (std::uint32_t value : values_) {
    for (int shift = 0; shift < 32; shift += 8) {
      // Little-endian, least significant byte first, unlike CMsgBuffer's big-endian accessors.
      bytes.push_back(static_cast<char>(value >> shift & 0xFF));
    }
  }
  // Returns whatever platform::WriteFileAtomically reports.
  return platform::WriteFileAtomically(path, bytes);
}

bool CSumBuf::SaveText(const std::filesystem::path& path) const {
  std::string text;
  text.reserve(values_.size() * 8);
  char number[16];
  for (std::uint32_t value : values_) {
    // Printed as signed 32-bit decimals, one per line, so 4294967295 appears as -1. The 16
    // characters hold the longest line, "-2147483648\n".
    const int length = std::snprintf(number, sizeof number, "%d\n", static_cast<std::int32_t>(value));
    text.append(number, static_cast<std::size_t>(length));
  }
  return platform::WriteFileAtomically(path, text);
}
