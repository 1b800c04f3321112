#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The headers and rows of the BMP and TIFF files the image writers produce;
// shared by the whole-image and the streamed writers so that both lay out
// the same bytes.
namespace imagefile {

// Bytes of one BMP row (padded to four bytes) for 1, 8 or 24 bits per pixel.
std::size_t BmpRowSize(int width, int bitsPerPixel);
// Bytes a source row of the caller holds: packed bits, gray bytes or byte
// triplets.
std::size_t BmpSourceRowBytes(int width, int bitsPerPixel);
// File and information headers with the gray (8 bits) or black-and-white
// (1 bit) palette behind them.
std::vector<std::uint8_t> BmpHeader(int width, int height, int dpi, int bitsPerPixel, std::size_t rowSize);

// The TIFF header, its one directory and the values it points to.
inline constexpr std::size_t kTiffHeaderSize = 256;
// Samples of one TIFF row: width for gray (8 or 16 bits per pixel), three
// per pixel for colour (24 or 48).
std::size_t TiffRowSamples(int width, int bitsPerPixel);
// Whether the file keeps 16 bits per sample (16 and 48 bits per pixel).
inline bool TiffWide(int bitsPerPixel) {
  return bitsPerPixel == 16 || bitsPerPixel == 48;
}
bool TiffBitsValid(int bitsPerPixel);
// One uncompressed strip of `height` rows of `rowBytes` right behind the header.
std::vector<std::uint8_t> TiffHeader(int width, int height, int dpi, int bitsPerPixel, std::size_t rowBytes);
// One TIFF row from `samples` 16-bit samples at `source` (any alignment):
// little-endian as they are when `wide`, otherwise each shifted right by 4
// into a byte (a 12-bit sample's top eight bits).
void TiffRow(std::uint8_t* row, const std::uint8_t* source, std::size_t samples, bool wide);

}  // namespace imagefile
