#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class CScanner;

// The 16-bit test scan of the test-image settings window: one page with 12
// bits per sample at the base-rule maximum width, saved as a TIFF of 16 bits
// per sample (and as 8-bit BMP files beside it). The files are written as
// the page's blocks come in; the page itself is never held in memory.
//
// Profile values (section "Scanner"): "Scan Length" (lines; 0 or out of
// range: the maximum length, default 0), "GetRawImage" (default 0: also save
// "nama.tif" in the temporary directory and "nama.bmp" in the current one),
// "GetShadingImage" (default 1: save the TIFF at `path` and "shading.bmp" in
// the current directory).

// Receives the texts of the message boxes, already localised.
using TestScanNotifier = std::function<void(const std::string&)>;

// The image that a test scan writes: `width` pixels per row, one row per
// line; for colour each pixel is the triplet (plane 3, plane 2, plane 1).
struct TestScanImage {
  int width = 0;
  int height = 0;
  int samplesPerPixel = 1;
  std::vector<std::uint16_t> samples;
};

// Builds the output image from unpacked lines of planes x sides x width
// samples: the first `width` samples of each plane-line.
TestScanImage BuildTestScanImage(const std::vector<std::uint16_t>& lines, std::size_t lineCount, int planes, int sides,
                                 int width);

// Runs the test scan. The scanner must hold line-order settings (RGB value
// 16); otherwise the notifier gets "not line order" and nothing is scanned
// or written. Returns whether the scan ran. Throws the scanner's CCmdError,
// and a text error when the TIFF at `path` cannot be written (the other
// files are only logged when they fail).
// `progress` gets the bytes read so far while the page comes in.
bool TestScanToTiff(CScanner& scanner, const std::filesystem::path& path, const TestScanNotifier& notifier = {},
                    const std::function<void(std::size_t bytes)>& progress = {});
