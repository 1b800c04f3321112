#pragma once

#include <cstdint>
#include <filesystem>

// Writers of the tool's test images and shading references. Each file is
// written under a temporary name beside its target and renamed when it is
// complete, so a failed write never leaves a half-written file. For a page
// that arrives in stretches, TiffStreamWriter and BmpStreamWriter write the
// same files without the whole image in memory.

// Writes a bottom-up BMP of 1, 8 (gray palette) or 24 bits per pixel from
// rows `stride` bytes apart in `data`. 1-bit rows are packed bits in which
// a set bit is black; 8-bit rows are gray bytes; 24-bit rows are the
// caller's byte triplets as they are. Any other bits-per-pixel value
// creates an empty file. Returns 0, or -1 when the file cannot be written.
int WriteBmpFile(const std::filesystem::path& path, const std::uint8_t* data, int width, int height, int dpi,
                 int bitsPerPixel, int stride);

// Writes an uncompressed little-endian TIFF with one strip from 16-bit
// samples, rows `stride` bytes apart in `data`: 8 or 16 bits per pixel
// for gray, 24 or 48 for colour (sample triplets). For 8 and 24 bits each
// 12-bit sample is shifted right by 4 into a byte; for 16 and 48 bits the
// samples are written unchanged. Returns 0, or -1 when the file cannot be
// written or the bits-per-pixel value is none of these (no file then).
int WriteTiffFile(const std::filesystem::path& path, const std::uint16_t* data, int width, int height, int stride,
                  int dpi, int bitsPerPixel);
