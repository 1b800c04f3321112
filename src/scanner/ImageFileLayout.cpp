/*
 * Lays out the bytes of BMP and TIFF files. Row sizes and headers are computed here from width,
 * height, resolution and bits per pixel, and TiffRow converts one row of 16-bit samples. The image
 * writers write the header first and then the rows, and the sizes in the header must match the
 * rows they write. Every multi-byte field is little-endian, which is what BMP requires and what
 * the TIFF "II" byte order states.
 */
#include "scanner/ImageFileLayout.h"

#include <algorithm>
#include <cstring>

namespace imagefile {
namespace {

// Low byte first; only the lower 16 bits of `value` are written.
void Put16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
  Put16(at, value & 0xFFFF);
  Put16(at + 2, value >> 16);
}

constexpr std::size_t kBmpHeaderSize = 54;

// Places behind the directory for values too large for an entry's four-byte field: the two
// resolution rationals and the three colour bits-per-sample shorts.
constexpr std::uint32_t kXResolutionOffset = 160;
constexpr std::uint32_t kYResolutionOffset = 168;
constexpr std::uint32_t kBitsPerSampleOffset = 224;

enum TiffType : std::uint16_t { kShort = 3, kLong = 4, kRational = 5 };

}  // namespace

std::size_t BmpRowSize(int width, int bitsPerPixel) {
  const auto w = static_cast<std::size_t>(width);
  switch (bitsPerPixel) {
    case 1:
      // Packed bits padded to four bytes: a width of 10 takes 2 bytes, stored as 4.
      return ((w + 7) / 8 + 3) / 4 * 4;
    case 8:
      return (w + 3) / 4 * 4;
    default:
      // Everything other than 1 and 8 is treated as 24 bits: a width of 10 gives 30 bytes, padded
      // to 32.
      return (3 * w + 3) / 4 * 4;
  }
}

std::size_t BmpSourceRowBytes(int width, int bitsPerPixel) {
  const auto w = static_cast<std::size_t>(width);
  return bitsPerPixel == 1 ? (w + 7) / 8 : bitsPerPixel == 8 ? w : 3 * w;
}

std::vector<std::uint8_t> BmpHeader(int width, int height, int dpi, int bitsPerPixel, std::size_t rowSize) {
  const std::size_t paletteEntries = bitsPerPixel == 1 ? 2 : bitsPerPixel == 8 ? 256 : 0;
  const std::size_t paletteSize = 4 * paletteEntries;
  std::vector<std::uint8_t> header(kBmpHeaderSize + paletteSize, 0);
  std::uint8_t* h = header.data();
  h[0] = 'B';
  h[1] = 'M';
  // File size: the headers, the palette and all the padded rows.
  Put32(h + 2, static_cast<std::uint32_t>(kBmpHeaderSize + paletteSize + static_cast<std::size_t>(height) * rowSize));
  Put32(h + 10, static_cast<std::uint32_t>(kBmpHeaderSize + paletteSize));
  // Size of the information header that follows the 14-byte file header.
  Put32(h + 14, 40);
  Put32(h + 18, static_cast<std::uint32_t>(width));
  Put32(h + 22, static_cast<std::uint32_t>(height));
  Put16(h + 26, 1);
  Put16(h + 28, static_cast<std::uint32_t>(bitsPerPixel));
  // At 300 dpi, 3000000 / 254 gives 11811 pixels per metre.
  const auto pixelsPerMetre = static_cast<std::uint32_t>(dpi * 10000 / 254);
  Put32(h + 38, pixelsPerMetre);
  Put32(h + 42, pixelsPerMetre);
  Put32(h + 46, static_cast<std::uint32_t>(paletteEntries));
  std::uint8_t* palette = h + kBmpHeaderSize;
  if (bitsPerPixel == 1) {
    std::memset(palette + 4, 255, 3);  // entry 0 black, entry 1 white
  } else if (bitsPerPixel == 8) {
    for (std::size_t i = 0; i < 256; ++i) {
      // Entry i is gray level i, with the same value for blue, green and red and the fourth byte
      // left at 0.
      std::memset(palette + 4 * i, static_cast<int>(i), 3);
    }
  }
  return header;
}

std::size_t TiffRowSamples(int width, int bitsPerPixel) {
  const auto w = static_cast<std::size_t>(width);
  return bitsPerPixel == 24 || bitsPerPixel == 48 ? 3 * w : w;
}

bool TiffBitsValid(int bitsPerPixel) {
  return bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 48;
}

std::vector<std::uint8_t> TiffHeader(int width, int height, int dpi, int bitsPerPixel, std::size_t rowBytes) {
  const bool colour = bitsPerPixel == 24 || bitsPerPixel == 48;
  const std::uint32_t bitsPerSample = bitsPerPixel == 8 || bitsPerPixel == 24 ? 8 : 16;
  std::vector<std::uint8_t> header(kTiffHeaderSize, 0);
  std::uint8_t* h = header.data();
  h[0] = 'I';
  h[1] = 'I';
  Put16(h + 2, 42);
  // The directory starts right after the 8-byte header. It holds twelve entries of 12 bytes from
  // offset 10, so it ends at offset 154, leaving 4 bytes for the next-directory offset.
  Put32(h + 4, 8);
  Put16(h + 8, 12);
  std::uint8_t* entry = h + 10;
  auto add = [&entry](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    Put16(entry, tag);
    Put16(entry + 2, type);
    Put32(entry + 4, count);
    // TIFF keeps a single short left-justified in the value field. Longer values, or values stored
    // elsewhere, go in as a 32-bit number or offset.
    if (type == kShort && count == 1) {
      Put16(entry + 8, value);
    } else {
      Put32(entry + 8, value);
    }
    entry += 12;
  };
  add(254, kLong, 1, 0);
  add(256, kLong, 1, static_cast<std::uint32_t>(width));
  add(257, kLong, 1, static_cast<std::uint32_t>(height));
  if (colour) {
    // Three 16-bit values do not fit the four-byte field, so the entry holds the offset where they
    // are written below.
    add(258, kShort, 3, kBitsPerSampleOffset);
  } else {
    add(258, kShort, 1, bitsPerSample);
  }
  add(259, kShort, 1, 1);
  // Photometric 2 means RGB and 1 means black is zero; compression 1 above means none.
  add(262, kShort, 1, colour ? 2 : 1);
  add(273, kLong, 1, kTiffHeaderSize);
  add(277, kShort, 1, colour ? 3 : 1);
  add(279, kLong, 1, static_cast<std::uint32_t>(static_cast<std::size_t>(height) * rowBytes));
  add(282, kRational, 1, kXResolutionOffset);
  add(283, kRational, 1, kYResolutionOffset);
  // Resolution unit 2 means the rationals are per inch, as dpi over 1.
  add(296, kShort, 1, 2);
  // The next-directory offset after the twelve entries stays 0.
  Put32(h + kXResolutionOffset, static_cast<std::uint32_t>(dpi));
  Put32(h + kXResolutionOffset + 4, 1);
  Put32(h + kYResolutionOffset, static_cast<std::uint32_t>(dpi));
  Put32(h + kYResolutionOffset + 4, 1);
  if (colour) {
    for (int i = 0; i < 3; ++i) {
      Put16(h + kBitsPerSampleOffset + 2 * i, bitsPerSample);
    }
  }
  return header;
}

void TiffRow(std::uint8_t* row, const std::uint8_t* source, std::size_t samples, bool wide) {
  for (std::size_t i = 0; i < samples; ++i) {
    std::uint16_t sample;
    // Copied through memcpy so the source may be at any alignment. The sample is read in host byte
    // order.
    std::memcpy(&sample, source + i * sizeof sample, sizeof sample);
    if (wide) {
      Put16(row + 2 * i, sample);
    } else {
      // A 12-bit maximum of 4095 becomes 255. Samples of 4096 and above would exceed a byte and
      // are held at 255.
      row[i] = static_cast<std::uint8_t>(std::min(sample >> 4, 255));
    }
  }
}

}  // namespace imagefile
