#pragma once

#include <array>
#include <string>

#include "base/CSumBuf.h"

// One capture of the sensor monitor taken apart for display: gray gives a
// front and a back line, colour three planes of each; the statistics texts
// give maximum, minimum and average per line.
struct SensorMonitorFrame {
  bool colour = false;
  std::array<CSumBuf, 3> front;  // gray: front[0] only
  std::array<CSumBuf, 3> back;
  std::string frontText;
  std::string backText;
};

// Splits `line` (as captured at `samplesPerPixel` 1 or 3) by the RGB value:
// 16 (line order) in consecutive planes and halves, 32 (pixel order) in
// interleaved triples and pairs.
SensorMonitorFrame SplitCapture(const CSumBuf& line, int samplesPerPixel, int rgbValue);

// "<name> : Max = %3d, Min = %3d, Avg = %3d" of a line.
std::string StatisticsText(char name, const CSumBuf& line);

// Three consecutive planes rearranged into one triple per pixel, in the
// order third plane, second plane, first plane (the layout of the white and
// black reference files). Values past three whole planes are dropped.
CSumBuf PlanesToTriples(const CSumBuf& line);
