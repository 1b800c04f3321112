#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

class CSumBuf;

// The pixel arithmetic of the 8-bit test scan: the sensor read-out order
// of its lines, and the correction with a white and a black reference.

// Lengths of the three segments of a side `width` pixels wide: width / 3
// each, the one or two pixels left over going to the first segments.
std::array<std::size_t, 3> SegmentLengths(std::size_t width);

// Puts one 8-bit plane-line into pixel order. The segments are read out in
// parallel, last pixel first. Simplex (`sides` 1): groups of three samples
// for segments (3, 1, 2). Duplex (`sides` 2, `source` 2W samples): groups
// of six for (front 3, front 1, back 2, front 2, back 3, back 1). A segment
// that is shorter than others has no sample in the last groups. Writes
// `sides` x `width` pixels, front first.
void ReadoutToPixelOrder(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination, std::size_t width,
                         int sides);

// The correction coefficient 3000 / (white - black), the difference taken
// as an unsigned 32-bit value; infinite when they are equal.
double TestScanCoefficient(std::uint32_t white, std::uint32_t black);

// (pixel - black / 16) x coefficient, limited to 0..255 and truncated. The
// references are 12-bit values, the pixel 8-bit. White equal to black
// gives 255 for a positive pixel term and 0 otherwise.
std::uint8_t CorrectPixel(std::uint8_t pixel, std::uint32_t white, std::uint32_t black);

// Far white x (near white / far white), truncated, value by value: the far
// reference scaled to the near one. A far value of 0 takes the near value.
void CorrectFarWhiteValues(CSumBuf& farWhite, const CSumBuf& nearWhite);

// Reads a reference saved by CSumBuf::SaveText: one decimal value a line.
// Nothing when the file does not exist; a command error naming the file
// and line when a line is not a number from 0 to 4294967295.
std::optional<CSumBuf> LoadReferenceText(const std::filesystem::path& path);
