/*
 * Builds and copies CImage values. The record and the pixel memory are prepared in local variables
 * and assigned to the image only after every check and allocation has succeeded, so a failure
 * leaves the image unchanged.
 */
#include "base/CMessageImage.h"

#include <cstring>
#include <limits>
#include <utility>

namespace {

tagVXEIMAGEINFO2 EmptyRecord() {
  tagVXEIMAGEINFO2 info{};
  info.recordSize = sizeof(tagVXEIMAGEINFO2);
  info.layout = kLayoutPlanar;
  return info;
}

}  // namespace

CImage::CImage() : info_(EmptyRecord()) {}

std::size_t CImage::GetLineBytes() const {
  const std::size_t bytes = info_.bytesPerLine;
  // Planar lines hold every plane in turn: 1000 bytes per line and 3 samples give 3000.
  return info_.layout == kLayoutPlanar ? bytes * info_.samplesPerPixel : bytes;
}

bool CImage::Create(std::uint32_t width, std::uint32_t lines, std::uint32_t bytesPerLine, std::uint32_t bitsPerSample,
                    std::uint32_t samplesPerPixel, std::int32_t xResolution, std::int32_t yResolution,
                    std::uint32_t layout) {
  tagVXEIMAGEINFO2 info = EmptyRecord();
  info.width = width;
  info.lines = lines;
  info.bytesPerLine = bytesPerLine;
  info.bitsPerSample = bitsPerSample;
  info.samplesPerPixel = samplesPerPixel;
  info.layout = layout;
  info.xResolution = static_cast<std::uint32_t>(xResolution);
  info.yResolution = static_cast<std::uint32_t>(yResolution == -1 ? xResolution : yResolution);

  // Computed in 64 bits so that, for example, 65536 bytes times 65536 lines is caught by the limit
  // check instead of wrapping.
  const std::uint64_t lineBytes =
      layout == kLayoutPlanar ? std::uint64_t{bytesPerLine} * samplesPerPixel : std::uint64_t{bytesPerLine};
  const std::uint64_t size = lineBytes * lines;
  if (size > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  info.dataSize = static_cast<std::uint32_t>(size);

  CMemoryBlock pixels;
  // A zero-size image keeps an empty block and allocates nothing.
  if (size > 0 && !pixels.Resize(static_cast<std::size_t>(size))) {
    return false;
  }
  info_ = info;
  pixels_ = std::move(pixels);
  return true;
}

bool CImage::CopyFrom(const CImage& other) {
  if (&other == this) {
    return true;
  }
  CMemoryBlock pixels;
  // Only the bytes that `other` actually holds are copied, whatever its record's dataSize says.
  if (other.GetDataSize() > 0) {
    if (!pixels.Resize(other.GetDataSize())) {
      return false;
    }
    std::memcpy(pixels.GetData(), other.GetData(), other.GetDataSize());
  }
  info_ = other.info_;
  pixels_ = std::move(pixels);
  polarity_ = other.polarity_;
  return true;
}
