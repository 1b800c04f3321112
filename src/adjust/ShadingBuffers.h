#pragma once

#include <cstddef>

// The scanner object's sum buffers that the bit adjustment fills and the
// sensor monitor reads (CScanner::SumBuffer(index)).
enum ShadingBuffer : std::size_t {
  kShadingBlackReference = 0,  // averaged black line, dummy pixels removed
  kShadingBlackCopy = 1,       // the same values
  kShadingWhiteCopy = 2,       // averaged white line as read
  kShadingWhiteReference = 3,  // the shading coefficients (8.8 fixed point)
  kShadingPlane1 = 4,          // dark-corrected white, per plane (or pixel parity)
  kShadingPlane2 = 5,
  kShadingPlane3 = 6,
};
