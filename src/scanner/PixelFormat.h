#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/CSumBuf.h"

// Sample formats of the scanner's raw image data and the conversions the
// captures apply to them.
//
// Raw samples are 12 bits, packed two to three bytes, little-endian: for the
// bytes B0, B1, B2 the first sample is B0 + 256 * (B1 & 15), the second
// (B1 >> 4) + 16 * B2.

// Bytes of one raw line: `planes` plane-lines of sides x width samples, each
// plane-line padded to a multiple of 16 bits.
std::size_t RawLineLength(int planes, int sides, int bitsPerSample, int width);

// Unpacks `count` 12-bit samples from `source` into `destination`. An odd
// count reads only the two bytes its last sample needs, so `source` must
// hold (3 * count + 1) / 2 bytes.
void Expand12To16Bit(std::uint16_t* destination, const std::uint8_t* source, std::size_t count);

// Unpacks one duplex line-order plane-line of `count` = 2W samples into
// pixel order: the W front pixels, then the W back pixels. Both sensors are
// read out in three segments in parallel, last pixel first; each group of
// six samples carries one pixel of segments 6, 4, 2, 5, 3, 1 (1 to 3 the
// front thirds, 4 to 6 the back thirds). W must be a multiple of 3; samples
// past the last whole group of six are ignored.
void ExpandDuplexLine(std::uint16_t* destination, const std::uint8_t* source, std::size_t count);
// The same without the processor's vector instructions (the reference the
// fast form is compared with).
void ExpandDuplexLinePlain(std::uint16_t* destination, const std::uint8_t* source, std::size_t count);

// Interleaves the three plane-lines of one 16-bit line into `width` pixel
// triplets (plane 3, plane 2, plane 1), each plane starting `planeLength`
// samples after the previous one.
void LineToPixel(std::uint16_t* destination, const std::uint16_t* line, std::size_t width, std::size_t planeLength);

// Unpacks `lines` raw lines of `rawLineBytes` bytes into 16-bit samples,
// planes x sides x width per line, in pixel order: duplex line-order data
// through ExpandDuplexLine, everything else through Expand12To16Bit.
void UnpackRawLines(std::uint16_t* destination, const std::uint8_t* raw, std::size_t lines, std::size_t rawLineBytes,
                    int planes, int sides, int width, bool lineOrder);

// One run of the dummy-pixel table of a side-plane.
struct PixelRun {
  bool keep;
  std::uint32_t count;
};

// The runs of one side-plane at `xResolution` (300 or 600 dpi); empty for
// any other resolution.
std::span<const PixelRun> DummyPixelRuns(int xResolution);
// Side-plane length before and after the dummy pixels are removed; 0 for a
// resolution without a table.
std::size_t SensorSideLength(int xResolution);
std::size_t ImageSideLength(int xResolution);

// Copies `count` values from `source` to `destination` without the dummy
// pixels of `sidePlanes` consecutive side-planes; values past them are kept.
// `destination` may equal `source`. Returns the number of values written,
// or nothing (and writes nothing) when the resolution has no table.
std::optional<std::size_t> RemoveDummyPixels(std::uint32_t* destination, const std::uint32_t* source, std::size_t count,
                                             std::size_t sidePlanes, int xResolution);

// The same in place on a sum buffer. Returns false, leaving the buffer as
// it was, when the resolution has no table.
bool RemoveDummyPixels(CSumBuf& buffer, std::size_t sidePlanes, int xResolution);

// The shape of the raw data of a short capture.
struct CaptureFormat {
  int planes = 1;          // 1 gray, 3 colour
  int sides = 1;           // 2 when duplex
  int bitsPerSample = 12;  // 12 packed; 16 and 8 are taken as they are
  int width = 0;           // pixels of one side
  int xResolution = 600;
  bool lineOrder = true;  // sheet-feed data (RGB value 16); false for pixel order
};

// The per-pixel average of the whole raw lines in `raw` (a partial last
// line is dropped): unpacked, summed into `sums` (sized to planes x sides x
// width), averaged, and stripped of the dummy pixels of every side-plane.
// Returns false when the resolution has no dummy-pixel table; `sums` then
// holds the averages with the dummy pixels. Throws std::invalid_argument
// for a format without planes or sides.
bool SumCapturedLines(CSumBuf& sums, std::span<const std::uint8_t> raw, const CaptureFormat& format);

// The same sum built as the raw lines arrive, so that a capture never holds
// more than the block being read: AddLines takes whole raw lines in any
// number of calls, and Finish leaves in `sums` what SumCapturedLines gives
// for all of them at once.
class CaptureLineSum {
 public:
  // Throws std::invalid_argument for a format without planes or sides.
  explicit CaptureLineSum(const CaptureFormat& format);

  // Bytes of one raw line of the format.
  std::size_t LineBytes() const { return lineBytes_; }
  std::size_t Lines() const { return lines_; }

  // Adds the whole lines at the front of `raw`; a partial line at its end
  // is not added.
  void AddLines(std::span<const std::uint8_t> raw);

  // Averages, removes the dummy pixels and puts the result in `sums`; false
  // as SumCapturedLines gives it.
  bool Finish(CSumBuf& sums);

 private:
  CaptureFormat format_;
  std::size_t lineBytes_ = 0;
  std::size_t samples_ = 0;
  std::size_t lines_ = 0;
  // 12 bits: the sums of the low and high nibble of every byte position.
  std::vector<std::uint32_t> lo_;
  std::vector<std::uint32_t> hi_;
  // 8 and 16 bits: the sample sums themselves.
  CSumBuf wide_;
};
