/*
 * Builds the transmission order of one raw line as a list of slots, and packs sample values into
 * line bytes. BuildStream picks one of four layouts by SampleOrder. The segment-based layouts
 * split each side's window into three segments of width / 3 pixels and interleave them.
 * PackPlaneLine turns one plane's samples into 8-, 16- or 12-bit bytes and zero-fills the rest.
 * ClampSamples produces those samples from expected values plus noise.
 */
#include "sim/imaging/ScanFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace sim {

namespace {

// This branch is chosen by the pixelOrder flag, not by SampleOrder. For 3 planes and one side, the
// order is pixel 0's three planes, then pixel 1's three planes, and so on.
void PixelOrder(const ScanFormat& f, std::vector<StreamSlot>& out) {
  if (f.pixelOrder) {
    // Flatbed data: colour samples interleave per pixel, sides follow each other.
    for (int side = 0; side < f.sides; ++side) {
      for (int x = 0; x < f.width; ++x) {
        for (int plane = 0; plane < f.planes; ++plane) {
          out.push_back({static_cast<std::uint8_t>(side), static_cast<std::uint8_t>(plane), x});
        }
      }
    }
    return;
  }
  // Line order: each plane carries every side's full width before the next plane starts.
  for (int plane = 0; plane < f.planes; ++plane) {
    for (int side = 0; side < f.sides; ++side) {
      for (int x = 0; x < f.width; ++x) {
        out.push_back({static_cast<std::uint8_t>(side), static_cast<std::uint8_t>(plane), x});
      }
    }
  }
}

struct SegmentRef {
  std::uint8_t side;
  int segment;  // 0..2
};

// Groups of one sample per segment, last pixel of every segment first.
void ReversedGroups(const ScanFormat& f, std::vector<StreamSlot>& out, const std::vector<SegmentRef>& group) {
  // Pixels beyond 3 * k are never emitted; a width of 10 gives k = 3 and 9 slots per side and
  // plane.
  const int k = f.width / 3;
  for (int plane = 0; plane < f.planes; ++plane) {
    for (int g = 0; g < k; ++g) {
      const int position = k - 1 - g;
      for (const SegmentRef& ref : group) {
        // For example, with k = 100, segment 2 and g = 0, the slot carries pixel 2 * 100 + 99 =
        // 299.
        out.push_back({ref.side, static_cast<std::uint8_t>(plane), ref.segment * k + position});
      }
    }
  }
}

void PageSegments(const ScanFormat& f, std::vector<StreamSlot>& out) {
  const int k = f.width / 3;
  // For example, with k = 100 and shift 4, i = 0 carries pixel 104 and i = 95 carries pixel 199.
  // Positions 96 to 99 get filler -1.
  const int keptSecond = k - f.segmentShift;
  for (int plane = 0; plane < f.planes; ++plane) {
    const auto p = static_cast<std::uint8_t>(plane);
    for (int i = 0; i < k; ++i) {
      const int second = i < keptSecond ? k + f.segmentShift + i : -1;
      for (int side = 0; side < f.sides; ++side) {
        // At each position the order is the second segment for all sides, then the first segment,
        // then the third.
        out.push_back({static_cast<std::uint8_t>(side), p, second});
      }
      for (int side = 0; side < f.sides; ++side) {
        out.push_back({static_cast<std::uint8_t>(side), p, i});
      }
      for (int side = 0; side < f.sides; ++side) {
        out.push_back({static_cast<std::uint8_t>(side), p, 2 * k + i});
      }
    }
  }
}

}  // namespace

std::vector<StreamSlot> BuildStream(const ScanFormat& f) {
  std::vector<StreamSlot> out;
  // The segment orders produce fewer slots than this when the width is not a multiple of 3.
  out.reserve(f.SamplesPerLine());
  switch (f.order) {
    case SampleOrder::Pixel:
      PixelOrder(f, out);
      break;
    case SampleOrder::DuplexSegments:
      // Each pair is {side, segment}.
      ReversedGroups(f, out, {{1, 2}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {0, 0}});
      break;
    case SampleOrder::Readout8:
      if (f.sides == 2) {
        ReversedGroups(f, out, {{0, 2}, {0, 0}, {1, 1}, {0, 1}, {1, 2}, {1, 0}});
      } else {
        // With a single side, only the three front segments are used.
        ReversedGroups(f, out, {{0, 2}, {0, 0}, {0, 1}});
      }
      break;
    case SampleOrder::PageSegments8:
      PageSegments(f, out);
      break;
  }
  return out;
}

void PackPlaneLine(const std::uint16_t* samples, std::size_t count, int bits, std::uint8_t* out, std::size_t bytes) {
  // Each sample keeps only its low byte, and bytes must be at least count.
  if (bits == 8) {
    for (std::size_t i = 0; i < count; ++i) {
      out[i] = static_cast<std::uint8_t>(samples[i]);
    }
    std::memset(out + count, 0, bytes - count);
    return;
  }
  if (bits == 16) {
    for (std::size_t i = 0; i < count; ++i) {
      out[2 * i] = static_cast<std::uint8_t>(samples[i]);
      out[2 * i + 1] = static_cast<std::uint8_t>(samples[i] >> 8);
    }
    std::memset(out + 2 * count, 0, bytes - 2 * count);
    return;
  }
  std::size_t i = 0;
  std::uint8_t* o = out;
  // This fast path runs only on little-endian hosts, where the word's first three bytes match the
  // 3-byte packing.
  if constexpr (std::endian::native == std::endian::little) {
    // A pair of samples is three bytes; store it as a 4-byte word while a
    // fourth byte of the plane-line follows (the next pair overwrites it).
    for (; i + 2 <= count && static_cast<std::size_t>(o - out) + 4 <= bytes; i += 2, o += 3) {
      // For example, a = 0xABC and b = 0x123 give the word 0x123ABC, stored as the bytes BC 3A 12,
      // the same as the byte loop below.
      const std::uint32_t word =
          static_cast<std::uint32_t>(samples[i]) | (static_cast<std::uint32_t>(samples[i + 1]) << 12);
      std::memcpy(o, &word, 4);
    }
  }
  // This loop finishes the pairs the fast path left, or all pairs on big-endian hosts.
  for (; i + 2 <= count; i += 2, o += 3) {
    const unsigned a = samples[i];
    const unsigned b = samples[i + 1];
    o[0] = static_cast<std::uint8_t>(a);
    o[1] = static_cast<std::uint8_t>((a >> 8) | ((b & 0x0F) << 4));
    o[2] = static_cast<std::uint8_t>(b >> 4);
  }
  // With an odd count the last sample takes two bytes. For 3 samples, 5 bytes are used and the 6
  // bytes from PlaneLineBytes leave 1 to zero.
  if (i < count) {
    const unsigned a = samples[i];
    o[0] = static_cast<std::uint8_t>(a);
    o[1] = static_cast<std::uint8_t>(a >> 8);
    o += 2;
  }
  const auto used = static_cast<std::size_t>(o - out);
  std::memset(o, 0, bytes - used);
}

void ClampSamples(const std::int16_t* expected, const std::int16_t* noise, std::size_t count, int top,
                  std::uint16_t* samples) {
  const auto high = static_cast<std::int16_t>(top);
  for (std::size_t i = 0; i < count; ++i) {
    const auto v = static_cast<std::int16_t>(expected[i] + noise[i]);
    // Negative sums become 0 and sums above top become top; for example, 4090 + 12 gives 4095.
    samples[i] = static_cast<std::uint16_t>(std::min(std::max(v, std::int16_t{0}), high));
  }
}

}  // namespace sim
