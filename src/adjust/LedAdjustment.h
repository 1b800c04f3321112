#pragma once

#include <cstdint>

#include "adjust/SensorLines.h"

class CScanner;

// The LED adjustment ("LED Adjustment..."): for every LED row of both light
// groups an iterative search of the LED value that brings the sensor's
// output to a share of its saturation level above the dark level. Works on
// sheet-feed (line-order) data only. Runs on the calling worker thread; the
// scanner's command errors propagate.

// Every LED value 0 (IDs 23..34) and the dropout and emphasis switches off
// (IDs 39 and 42).
void ResetLights(CScanner& scanner);

// All twelve LED values at 8191: the smallest value of the front and of the
// back line. The LED values are 0 afterwards.
SidePair MeasureSaturation(CScanner& scanner);

// The smallest value of the front and back line at the given offsets
// (channels 0 and 1), with the LEDs as they are.
SidePair MeasureDarkMinimum(CScanner& scanner, std::int32_t frontOffset, std::int32_t backOffset);

// Searches the values of one LED row (at most 32 passes) and leaves them in
// the settings under `frontId` and `backId`. `dark` holds the dark minima
// of MeasureDarkMinimum.
void SearchLed(CScanner& scanner, const SidePair& dark, std::int32_t frontTarget, std::int32_t backTarget,
               std::int32_t frontId, std::int32_t backId);

// The whole LED adjustment; the results go into the adjusted light values
// (the stored LED groups). Returns at once for pixel-order data.
void AdjustLed(CScanner& scanner);

// The targets of the LED rows for the saturation levels `saturation`, by
// the composition value (5 colour, 2 gray, other: the number of planes).
struct LedTargets {
  std::int32_t front = 0;
  std::int32_t back = 0;
};
LedTargets LedAdjustmentTargets(std::int32_t composition, std::int32_t planes, const SidePair& saturation);
