#pragma once

#include <array>
#include <cstdint>

#include "base/CSumBuf.h"

// How a capture of the sheet-feed sensors (line order, duplex) is taken
// apart: gray lines hold the front pixels, then the back pixels; colour
// lines hold plane 1 (front, back), plane 2 (front, back), plane 3.

struct SideLines {
  CSumBuf front;
  CSumBuf back;
};

// The two sides of a line; in colour each side's three planes joined in
// plane order.
SideLines SplitSides(const CSumBuf& line, bool colour);

// The three planes of a colour line, each split into front and back.
std::array<SideLines, 3> SplitPlaneSides(const CSumBuf& line);

// A front and a back value (levels, minima, saturation).
struct SidePair {
  std::uint32_t front = 0;
  std::uint32_t back = 0;
};

// A value per side and colour (red, green, blue).
using SideColours = std::array<std::array<std::uint32_t, 3>, 2>;
