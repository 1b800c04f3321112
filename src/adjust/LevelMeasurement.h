#pragma once

#include "adjust/SensorLines.h"

class CScanner;

// The white-minus-dark measurement of the three-step light adjustment and
// the model-based gain adjustment.
enum class LevelType {
  Current = 0,     // the LEDs as they are, in the current colour mode
  Saturation = 1,  // gray, every group-1 LED at 8191
  ColourMax = 2,   // colour, every group-1 LED at 8191
};

struct MeasuredLevels {
  SidePair level;        // per side
  SideColours planeMax;  // per side, red, green, blue (colour reads only)
};

// A dark reference (read mode 255) and a white reference (read mode 254),
// each the last of six adjustment reads, with the dropout and emphasis
// switches applied to the group-1 LEDs; the level of a side is the largest
// dark-corrected value, in colour the smallest of the three colours'
// maxima. The colour mode is restored on every path.
MeasuredLevels MeasureLevels(CScanner& scanner, LevelType type);
