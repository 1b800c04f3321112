#pragma once

#include <cstddef>
#include <cstdint>

#include "base/CMemoryBlock.h"
#include "base/CMessage.h"

// The image record as image files and the page pipeline know it: seventeen
// 32-bit fields. The address field is kept for the record's layout but is
// always 0: on a 64-bit process the pixel memory lives beside the record (in
// the CImage) and the record never carries a pointer.
struct tagVXEIMAGEINFO2 {
  std::uint32_t recordSize;  // 68
  std::uint32_t address;
  std::uint32_t reserved2;
  std::uint32_t reserved3;
  std::uint32_t width;            // pixels
  std::uint32_t lines;            // number of lines
  std::uint32_t bytesPerLine;     // per plane when plane-sequential
  std::uint32_t dataSize;         // bytes of pixel data
  std::uint32_t bitsPerSample;    // 1, 8, 12, 16
  std::uint32_t samplesPerPixel;  // 1 gray, 3 colour
  std::uint32_t layout;           // 0 pixel-interleaved, 1 plane-sequential within each line
  std::uint32_t xResolution;
  std::uint32_t yResolution;
  std::uint32_t reserved13;
  std::uint32_t reserved14;
  std::uint32_t reserved15;
  std::uint32_t reserved16;
};
static_assert(sizeof(tagVXEIMAGEINFO2) == 68, "the image record is seventeen 32-bit fields");

enum ImageLayout : std::uint32_t { kLayoutInterleaved = 0, kLayoutPlanar = 1 };

// An image record with the pixel memory it describes.
class CImage {
 public:
  CImage();
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;
  CImage(CImage&&) noexcept = default;
  CImage& operator=(CImage&&) noexcept = default;
  virtual ~CImage() = default;

  // Describes a new image and allocates its pixels (zeroed). A Y resolution
  // of -1 takes the X resolution. Returns false, leaving the image as it
  // was, when the pixel memory cannot be had or the size does not fit the
  // record's 32-bit fields.
  bool Create(std::uint32_t width, std::uint32_t lines, std::uint32_t bytesPerLine, std::uint32_t bitsPerSample,
              std::uint32_t samplesPerPixel, std::int32_t xResolution, std::int32_t yResolution = -1,
              std::uint32_t layout = kLayoutPlanar);

  // Copies the record, pixels and polarity of `other`. Returns false, leaving
  // this image as it was, when the memory cannot be had.
  bool CopyFrom(const CImage& other);

  const tagVXEIMAGEINFO2& GetInfo() const { return info_; }
  std::uint32_t GetWidth() const { return info_.width; }
  std::uint32_t GetLines() const { return info_.lines; }
  std::uint32_t GetBytesPerLine() const { return info_.bytesPerLine; }
  std::uint32_t GetBitsPerSample() const { return info_.bitsPerSample; }
  std::uint32_t GetSamplesPerPixel() const { return info_.samplesPerPixel; }
  std::uint32_t GetLayout() const { return info_.layout; }
  std::uint32_t GetXResolution() const { return info_.xResolution; }
  std::uint32_t GetYResolution() const { return info_.yResolution; }

  // The bytes of one whole line: bytes per line, times the samples per pixel
  // when the planes follow each other within the line.
  std::size_t GetLineBytes() const;

  std::uint8_t* GetData() { return pixels_.GetData(); }
  const std::uint8_t* GetData() const { return pixels_.GetData(); }
  std::size_t GetDataSize() const { return pixels_.GetSize(); }
  std::uint8_t* GetLine(std::size_t line) { return GetData() + line * GetLineBytes(); }
  const std::uint8_t* GetLine(std::size_t line) const { return GetData() + line * GetLineBytes(); }

  // Set when a set bit of a 1-bit image means white instead of black.
  bool GetPolarity() const { return polarity_; }
  void SetPolarity(bool polarity) { polarity_ = polarity; }

  CMemoryBlock& GetMemory() { return pixels_; }

 private:
  tagVXEIMAGEINFO2 info_;
  CMemoryBlock pixels_;
  bool polarity_ = false;
};

// An image travelling through a queue (kind 7): one stretch of a page.
class CMessageImage : public CImage, public CMessage {
 public:
  int GetKind() const override { return kMessageImage; }
};
