#pragma once

#include <array>
#include <cstdint>

// The arithmetic of the sensor adjustments, free of the scanner so that
// every edge can be checked on its own. Integer divisions truncate toward
// zero as the adjustments have always done; intermediate products are
// 64-bit so that no input of the scanner's range can overflow.

inline constexpr int kMaxLedValue = 8191;
inline constexpr std::uint32_t kMaxSample = 4095;

// The x at which the straight line through (x1, y1) and (x2, y2) reaches y:
// (x1*y2 - y1*x2 + y*(x2 - x1)) / (y2 - y1); 0 when y is 0 or y1 == y2.
std::int32_t Interpolate(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t y);

// ---- iterative offset and gain ---------------------------------------------

// The new offset of one channel of the single-pass offset adjustment:
// `measureOffset` when minData <= dark <= maxData, else
// (335 - gain) * (dark - minData) * 2000 / 2743650, at most 255. A negative
// result means the channel cannot be brought into range.
std::int32_t SinglePassOffset(std::int64_t darkMinimum, std::int32_t minData, std::int32_t maxData, std::int32_t gain,
                              std::int32_t measureOffset);

// One step of the gain loop for a channel at `gain` whose white level is
// `level`: 335 - ((335 - gain) * level * 335 / target) / 335, at most
// `maxGain`; a saturated level (4095 or more) leaves the gain unchanged.
std::int32_t GainLoopStep(std::int32_t gain, std::int64_t level, std::int32_t target, std::int32_t maxGain);

// ---- model-based offset and gain --------------------------------------------

// o' = (351 - g)(L - 10) * 156 / (1200 g + 262400) + o, clamped to 0..255.
std::int32_t ModelOffset(std::int32_t gain, std::int64_t level, std::int32_t offset);

// With c = (3g + 656) T and b = (351 - g) L: (351 c - 656 b) / (c + 3 b),
// clamped to 0..255; 255 when c + 3 b is 0.
std::int32_t ModelGain(std::int32_t gain, std::int64_t level, std::int32_t target);

// ---- light ------------------------------------------------------------------

// The LED limit of the three-step light adjustment: 850 up to 300 dpi,
// 1700 above.
std::int32_t LedLimit(int xResolution);

// When the largest of one side's three LED values exceeds `limit`, every
// value v becomes v * limit / largest.
std::array<std::uint16_t, 3> ScaleToLimit(const std::array<std::uint16_t, 3>& values, std::int32_t limit);

// One side of the LED search: its LED value, step and whether it is done.
struct LedSearchSide {
  std::int32_t value = 0;  // V
  std::int32_t step = 0;   // G
  bool done = false;
};

// The first pass: V = start * target / max(level - dark, 1), at most 8191
// (a level not above the dark minimum divides by 1).
std::int32_t LedFirstEstimate(std::int32_t startLevel, std::int32_t target, std::int64_t level,
                              std::int64_t darkMinimum);

// A later pass of the search for one side that is not done yet, with the
// side's largest `level` measured at side.value: marks it done at the
// limits or within `targetRange` percent of the target, else moves the
// value by the step or by the deviation and halves the step near the
// target (the band is targetRange + 3 percent).
void LedSearchStep(LedSearchSide& side, std::int64_t level, std::int64_t darkMinimum, std::int32_t target,
                   std::int32_t targetRange);

// ---- shading ----------------------------------------------------------------

// The shading coefficient (8.8 fixed point) that maps a dark-corrected white
// value to the white target: (target & 0xFFFFFF) * 256 / white; 0 for a
// white value of 0.
std::uint32_t ShadingCoefficient(std::uint32_t whiteTarget, std::uint32_t white);

// A raw value corrected by its pixel's black value and coefficient:
// (raw - black) * coefficient / 256, 0 when raw <= black, 4095 when the
// product exceeds 1048319.
std::uint32_t ApplyShading(std::uint32_t raw, std::uint32_t black, std::uint32_t coefficient);
