#pragma once

#include <array>
#include <cstdint>
#include <string>

class CScanner;

// The three-step light adjustment: the LED values of light group 1 from two
// reference measurements (a reference and a dark reference power per
// colour), interpolated to 75 % of each side's saturation level and limited
// to 850 (300 dpi) or 1700. Returns 1.
int LightAdjustment(CScanner& scanner);

// The colour weights (out of 4096) of the light adjustment for the colour
// mode `planes` and the front dropout switch and third front switch.
std::array<std::int32_t, 3> LightColourWeights(int planes, std::uint8_t dropOutFront, std::uint8_t thirdFront);

// The default reference powers (red, green, blue) at an X resolution:
// 450, 700, 500 at exactly 300 dpi, else 900, 1400, 1000.
std::array<std::int32_t, 3> DefaultReferencePowers(int xResolution);
