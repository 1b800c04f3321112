#include "scanner/CScannerLumo.h"

#include <algorithm>

CScannerLumo::CScannerLumo() = default;

CScannerLumo::~CScannerLumo() = default;

std::int32_t CScannerLumo::GetMaxWidth() const {
  const std::int32_t baseWidth = GetBaseMaxWidth();
  std::int32_t dummyPixels = 0;
  if (xResolution == 300) {
    dummyPixels = 256;
  } else if (xResolution == 600) {
    dummyPixels = 512;
  }
  // While the scan area is unknown (base resolution 0) there is nothing to
  // narrow; the width never becomes negative.
  return std::max(baseWidth - dummyPixels, 0);
}
