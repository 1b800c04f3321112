#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// The order in which the samples of one raw line leave the scanner.
enum class SampleOrder : std::uint8_t {
  Pixel,           // pixel order: simplex line order, and the flatbed's RGB/even-odd order
  DuplexSegments,  // duplex line order: groups of six (back 3, back 1, front 2, back 2, front 3, front 1),
                   // last pixel of every segment first
  Readout8,        // 8-bit sensor read-out order (filter mode 3): groups (3, 1, 2) simplex,
                   // (front 3, front 1, back 2, front 2, back 3, back 1) duplex, last pixel first
  PageSegments8,   // 8-bit image-processor order: per position, segment 2, 1, 3 (front, back)
};

struct ScanFormat {
  int sides = 1;
  int planes = 1;
  int bits = 12;
  int width = 0;  // window pixels per side
  int left = 0;   // first sensor pixel of the window
  bool pixelOrder = false;
  SampleOrder order = SampleOrder::Pixel;
  // Image-processor layout only: the second segment's first image pixels are
  // moved to its front, its dummy positions to its end.
  int segmentShift = 0;

  std::size_t SamplesPerPlaneLine() const { return static_cast<std::size_t>(sides) * width; }
  std::size_t SamplesPerLine() const { return SamplesPerPlaneLine() * planes; }
  // Bytes of one plane-line: the line's bits rounded up to 16.
  std::size_t PlaneLineBytes() const { return (SamplesPerPlaneLine() * bits + 15) / 16 * 2; }
  std::size_t LineBytes() const { return PlaneLineBytes() * planes; }
};

// One sample position of a raw line: which side, colour plane and window
// pixel it carries (pixel -1: a filler that always reads 0).
struct StreamSlot {
  std::uint8_t side = 0;
  std::uint8_t plane = 0;
  std::int32_t pixel = 0;
};

// The slots of one whole raw line in transmission order (planes x sides x
// width entries). Orders built on segments need a width divisible by 3.
std::vector<StreamSlot> BuildStream(const ScanFormat& format);

// Packs samples of one plane-line into `bytes` bytes of the line format.
// 12-bit: two samples in three bytes, little-endian (B0 + 256 (B1 mod 16),
// B1 / 16 + 16 B2); 16-bit: little-endian words; 8-bit: one byte each.
// Bytes beyond the samples are zero.
void PackPlaneLine(const std::uint16_t* samples, std::size_t count, int bits, std::uint8_t* out, std::size_t bytes);

// samples[i] = expected[i] + noise[i], clamped to 0..top (the line
// generator's hot loop; written so that the compiler vectorises it).
void ClampSamples(const std::int16_t* expected, const std::int16_t* noise, std::size_t count, int top,
                  std::uint16_t* samples);

}  // namespace sim
