#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "adjust/SensorLines.h"

class CScanner;

// Whether an adjustment left a side as a working scanner leaves it: the
// white level inside the band around what the adjustment aimed at. The
// adjustments themselves never fail on a level (the LED search and the gain
// loop end with whatever they reached), so a scanner whose sensor or LEDs
// are too weak ends with values at their limits and a dim white; this check
// is what tells the operator.
struct SideCheck {
  std::int64_t level = 0;  // the measured white level
  std::int64_t low = 0;    // band, inclusive
  std::int64_t high = 0;
  std::vector<std::string> atLimit;  // "gain 255", "led 8191", ...

  bool InBand() const { return level >= low && level <= high; }
};

struct AdjustmentCheck {
  SideCheck front;
  SideCheck back;

  bool Ok() const { return front.InBand() && back.InBand(); }
};

// After the sensor adjustment sequence: the brightest pixel of each side in
// the bit adjustment's dark-corrected white against the gain loop's target
// (less the dark level the offset adjustment accepts), and the adjusted
// gains, offsets and LEDs of both groups at their limits. In gray the blue
// LEDs aim at 1 above dark and are not counted at 1.
AdjustmentCheck CheckSensorAdjustment(CScanner& scanner);

// After the lamp adjustment: the measured white level of each side against
// "GainTarget", and the active gains, offsets and LEDs at their limits.
AdjustmentCheck CheckLampAdjustment(const CScanner& scanner, const SidePair& white);

// "white 1880 outside 3575..3795; gain 255 at its limit" (no side name).
std::string DescribeSideCheck(const SideCheck& check);

// One line per side outside its band ("front: white 1880 outside ..."),
// none when both sides are in their bands.
std::vector<std::string> DescribeWarnings(const AdjustmentCheck& check);
