#pragma once

#include <cstdint>

// Layout of one contact image sensor at its native 600 dpi. Each side's
// sensor has three chips (segments) of 1872 pixels that are read out in
// parallel. Not every pixel looks at the page: the first chip starts with 22
// dummy pixels, the second with 468 and the third ends with 22, which leaves
// 5104 image pixels (8.5 inches). Lower resolutions bin the 600 dpi pixels.
namespace sim::geometry {

inline constexpr int kSensorPixels600 = 5616;
inline constexpr int kSegmentPixels600 = 1872;
inline constexpr int kImagePixels600 = 5104;
inline constexpr int kLeadDummies600 = 22;
inline constexpr int kMiddleDummies600 = 468;
inline constexpr int kTailDummies600 = 22;
inline constexpr int kNativeResolution = 600;

// Image pixel (0..5103) that sensor pixel p sees, or -1 for a dummy pixel.
constexpr int ImageIndex600(int p) {
  if (p < kLeadDummies600) {
    return -1;
  }
  if (p < kSegmentPixels600) {
    return p - kLeadDummies600;
  }
  if (p < kSegmentPixels600 + kMiddleDummies600) {
    return -1;
  }
  if (p < kSensorPixels600 - kTailDummies600) {
    return p - kLeadDummies600 - kMiddleDummies600;
  }
  return -1;
}

// Full sensor width in pixels at a resolution (the base-rule maximum width).
constexpr int SensorPixelsAt(int resolution) {
  return kSensorPixels600 * resolution / kNativeResolution;
}

// Sensor pixels at 600 dpi that one output pixel at `resolution` covers.
constexpr int BinStart600(int x, int resolution) {
  return x * kNativeResolution / resolution;
}
constexpr int BinEnd600(int x, int resolution) {
  const int start = BinStart600(x, resolution);
  const int end = (x + 1) * kNativeResolution / resolution;
  return end > start ? end : start + 1;
}

// Light per LED unit grows with the bin at 300 dpi (two pixels summed); the
// other resolutions are read at the native sensitivity.
constexpr int SensitivityFactor(int resolution) {
  return resolution == 300 ? 2 : 1;
}

}  // namespace sim::geometry
