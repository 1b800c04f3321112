/*
 * Writes whole images as BMP or TIFF files through a PendingFile, which is committed at the end.
 * Sizes and buffers are checked first. The header comes from the shared layout functions, and the
 * rows follow one at a time through a reused row buffer.
 */
#include "scanner/ImageFiles.h"

#include <cstring>
#include <vector>

#include "scanner/ImageFileLayout.h"
#include "scanner/PendingFile.h"

int WriteBmpFile(const std::filesystem::path& path, const std::uint8_t* data, int width, int height, int dpi,
                 int bitsPerPixel, int stride) {
  // Negative sizes, or null data for a non-empty image, are refused before any file is opened.
  if (width < 0 || height < 0 || dpi < 0 || (data == nullptr && width > 0 && height > 0)) {
    return -1;
  }
  PendingFile file(path);
  if (!file.IsOpen()) {
    return -1;
  }
  if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24) {
    // Bits-per-pixel values other than 1, 8 and 24 still commit an empty file and report success.
    return file.Commit() ? 0 : -1;
  }
  const std::size_t rowSize = imagefile::BmpRowSize(width, bitsPerPixel);
  file.Write(imagefile::BmpHeader(width, height, dpi, bitsPerPixel, rowSize));

  const std::size_t sourceBytes = imagefile::BmpSourceRowBytes(width, bitsPerPixel);
  // Zeroed once. Only the source bytes are copied into each row, so the padding stays 0 in every
  // row.
  std::vector<std::uint8_t> row(rowSize, 0);
  // The last source row is written first, because a BMP with a positive height is stored
  // bottom-up.
  for (int y = height - 1; y >= 0; --y) {
    const std::uint8_t* source = data + static_cast<std::ptrdiff_t>(y) * stride;
    if (bitsPerPixel == 1) {
      for (std::size_t i = 0; i < sourceBytes; ++i) {
        // Inverted so that a set (black) source bit becomes palette index 0, which is black.
        row[i] = static_cast<std::uint8_t>(~source[i]);
      }
    } else {
      std::memcpy(row.data(), source, sourceBytes);
    }
    file.Write(row);
  }
  return file.Commit() ? 0 : -1;
}

int WriteTiffFile(const std::filesystem::path& path, const std::uint16_t* data, int width, int height, int stride,
                  int dpi, int bitsPerPixel) {
  // Checked before the file is opened, so a wrong value creates nothing.
  if (!imagefile::TiffBitsValid(bitsPerPixel)) {
    return -1;
  }
  if (width < 0 || height < 0 || dpi < 0 || (data == nullptr && width > 0 && height > 0)) {
    return -1;
  }
  const std::size_t samples = imagefile::TiffRowSamples(width, bitsPerPixel);
  const bool wide = imagefile::TiffWide(bitsPerPixel);
  // For example, a width of 100 at 48 bits gives 300 samples and 600 bytes per row.
  const std::size_t rowBytes = wide ? 2 * samples : samples;

  PendingFile file(path);
  if (!file.IsOpen()) {
    return -1;
  }
  file.Write(imagefile::TiffHeader(width, height, dpi, bitsPerPixel, rowBytes));
  // `stride` counts bytes, so rows are found through a byte pointer.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  std::vector<std::uint8_t> row(rowBytes);
  for (int y = 0; y < height; ++y) {
    imagefile::TiffRow(row.data(), bytes + static_cast<std::ptrdiff_t>(y) * stride, samples, wide);
    file.Write(row);
  }
  return file.Commit() ? 0 : -1;
}
