#pragma once

#include <cstdint>

class CSumBuf;

// Turns the dark-corrected white reference into shading coefficients in
// place: every non-zero value v becomes (whiteTarget & 0xFFFFFF) * 256 / v,
// zero values stay 0.
void MakeShadingCoefficients(CSumBuf& white, std::uint32_t whiteTarget);

// Corrects a captured line with the black reference and the coefficients
// of the bit adjustment, value by value: ((raw - black) * coefficient) /
// 256, 0 when raw <= black, 4095 at most. Values past the end of the black
// or coefficient buffer are left as they are. Returns the number of values
// corrected.
std::size_t ApplyShadingCorrection(CSumBuf& line, const CSumBuf& black, const CSumBuf& coefficients);
