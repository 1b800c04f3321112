/*
 * Implements the integer formulas declared in the header: interpolation, offset and gain steps,
 * the LED limit and search, and shading. The functions share no state. Callers pass in measured
 * levels and keep any loop state themselves, such as a LedSearchSide carried across repeated
 * LedSearchStep calls.
 */
#include "adjust/AdjustFormulas.h"

#include <algorithm>

namespace {

std::int32_t ClampByte(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, 255));
}

// Largest product of a coefficient and a dark-corrected value that still
// gives at most 4095 after the division by 256.
constexpr std::uint64_t kMaxShadedProduct = 1048319;

}  // namespace

std::int32_t Interpolate(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t y) {
  // Through (10, 100) and (20, 300), y = 200 gives (3000 - 2000 + 2000) / 200 = 15.
  if (y == 0 || y1 == y2) {
    return 0;
  }
  const std::int64_t numerator = std::int64_t{x1} * y2 - std::int64_t{y1} * x2 + std::int64_t{y} * (x2 - x1);
  return static_cast<std::int32_t>(numerator / (std::int64_t{y2} - y1));
}

std::int32_t SinglePassOffset(std::int64_t darkMinimum, std::int32_t minData, std::int32_t maxData, std::int32_t gain,
                              std::int32_t measureOffset) {
  if (darkMinimum >= minData && darkMinimum <= maxData) {
    return measureOffset;
  }
  // With gain 0, dark 100 and minData 50: 335 * 50 * 2000 / 2743650 = 12. A dark value below
  // minData gives a negative result, since only the upper bound is clamped.
  const std::int64_t offset = (335 - std::int64_t{gain}) * (darkMinimum - minData) * 2000 / 2743650;
  return static_cast<std::int32_t>(std::min<std::int64_t>(offset, 255));
}

std::int32_t GainLoopStep(std::int32_t gain, std::int64_t level, std::int32_t target, std::int32_t maxGain) {
  if (level >= kMaxSample || target == 0) {
    return gain;
  }
  // With gain 100, level 2000 and target 3000: 235 * 2000 * 335 / 3000 = 52483, then / 335 = 156,
  // so the gain becomes 179. A level below the target raises the gain.
  const std::int64_t next = 335 - ((335 - std::int64_t{gain}) * level * 335 / target) / 335;
  return static_cast<std::int32_t>(std::min<std::int64_t>(next, maxGain));
}

std::int32_t ModelOffset(std::int32_t gain, std::int64_t level, std::int32_t offset) {
  // The divisor is never 0 for an integer gain.
  const std::int64_t divisor = 1200 * std::int64_t{gain} + 262400;
  // With gain 0, level 110 and offset 20: 351 * 100 * 156 / 262400 = 20, so the result is 40.
  // Levels below 10 lower the offset.
  return ClampByte((351 - std::int64_t{gain}) * (level - 10) * 156 / divisor + offset);
}

std::int32_t ModelGain(std::int32_t gain, std::int64_t level, std::int32_t target) {
  const std::int64_t c = (3 * std::int64_t{gain} + 656) * target;
  const std::int64_t b = (351 - std::int64_t{gain}) * level;
  if (c + 3 * b == 0) {
    return 255;
  }
  // When the level equals the target at gain 0, c = 656T and b = 351T, so the numerator is 0 and
  // the gain stays 0.
  return ClampByte((351 * c - 656 * b) / (c + 3 * b));
}

std::int32_t LedLimit(int xResolution) {
  return xResolution <= 300 ? 850 : 1700;
}

std::array<std::uint16_t, 3> ScaleToLimit(const std::array<std::uint16_t, 3>& values, std::int32_t limit) {
  const std::int32_t largest = *std::max_element(values.begin(), values.end());
  if (largest <= limit) {
    return values;
  }
  std::array<std::uint16_t, 3> scaled{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    // {1000, 2000, 500} with limit 1700 becomes {850, 1700, 425}: the ratios are kept and each
    // value is truncated.
    scaled[i] = static_cast<std::uint16_t>(std::int64_t{values[i]} * limit / largest);
  }
  return scaled;
}

std::int32_t LedFirstEstimate(std::int32_t startLevel, std::int32_t target, std::int64_t level,
                              std::int64_t darkMinimum) {
  const std::int64_t divisor = level > darkMinimum ? level - darkMinimum : 1;
  return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{startLevel} * target / divisor, kMaxLedValue));
}

void LedSearchStep(LedSearchSide& side, std::int64_t level, std::int64_t darkMinimum, std::int32_t target,
                   std::int32_t targetRange) {
  std::int64_t n = side.value;
  // A side already at either limit is clamped there and finished without using the measurement.
  if (n >= kMaxLedValue) {
    side.value = kMaxLedValue;
    side.done = true;
    return;
  }
  if (n <= 1) {
    side.value = 1;
    side.done = true;
    return;
  }
  const std::int64_t diff = level - darkMinimum;
  // The percentage is relative to the target when the level is too high, and to the measured
  // difference when it is too low. Target 900 with a difference of 600 is 300 * 100 / 600 = 50 %.
  const bool tooHigh = diff > target;
  std::int64_t deviation = 0;
  std::int64_t base = 0;
  if (tooHigh) {
    deviation = diff - target;
    base = target != 0 ? target : 1;
  } else {
    deviation = target - diff;
    base = diff != 0 ? diff : 1;
  }
  const std::int64_t percent = deviation * 100 / base;
  if (percent <= targetRange) {
    side.done = true;
    return;
  }
  const std::int64_t step = std::max<std::int64_t>(side.step, 1);
  if (tooHigh) {
    // A too-high value moves down only by the step, and only when it is larger than the step, so
    // it stays positive.
    if (n > step) {
      n -= step;
    }
  } else {
    const std::int64_t proportional = n * percent / 100;
    // A too-low value grows by its own percentage when that beats the step: 1000 at 50 % becomes
    // 1500.
    n += proportional > side.step ? proportional : step;
  }
  side.value = static_cast<std::int32_t>(std::min<std::int64_t>(n, kMaxLedValue));
  // The step halves inside the band. Once it reaches 1 the side is marked done, even if it is
  // still outside targetRange.
  if (percent < targetRange + 3) {
    side.step = std::max(side.step / 2, 1);
  }
  if (side.step == 1) {
    side.done = true;
  }
}

std::uint32_t ShadingCoefficient(std::uint32_t whiteTarget, std::uint32_t white) {
  if (white == 0) {
    return 0;
  }
  // Only the low 24 bits of the target are used. Target 3000 with white 1500 gives 512, which is
  // 2.0 in 8.8.
  return (whiteTarget & 0xFFFFFFu) * 256u / white;
}

std::uint32_t ApplyShading(std::uint32_t raw, std::uint32_t black, std::uint32_t coefficient) {
  // Returning early for raw <= black also keeps the unsigned subtraction from wrapping.
  if (raw <= black) {
    return 0;
  }
  const std::uint64_t product = std::uint64_t{raw - black} * coefficient;
  if (product > kMaxShadedProduct) {
    // A product of 1048319 still divides to 4094; anything above it is reported as 4095.
    return kMaxSample;
  }
  return static_cast<std::uint32_t>(product / 256);
}
