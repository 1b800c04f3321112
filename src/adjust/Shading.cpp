/*
 * Turns a white reference into shading coefficients in place and applies them with a black
 * reference, correcting only as many values as the shortest of the three buffers holds.
 */
#include "adjust/Shading.h"

#include <algorithm>

#include "adjust/AdjustFormulas.h"
#include "base/CSumBuf.h"

void MakeShadingCoefficients(CSumBuf& white, std::uint32_t whiteTarget) {
  for (std::uint32_t& value : white) {
    value = ShadingCoefficient(whiteTarget, value);
  }
}

std::size_t ApplyShadingCorrection(CSumBuf& line, const CSumBuf& black, const CSumBuf& coefficients) {
  const std::size_t count = std::min({line.GetSize(), black.GetSize(), coefficients.GetSize()});
  for (std::size_t i = 0; i < count; ++i) {
    line[i] = ApplyShading(line[i], black[i], coefficients[i]);
  }
  return count;
}
