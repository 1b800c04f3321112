#pragma once

#include <QImage>

// The pictures of the DCON check's paper-path sensors, painted in code: one
// bitmap number per sensor and state; the "1" pictures show the sensor lit.
namespace dcon_pictures {

inline constexpr int kWidth = 40;
inline constexpr int kHeight = 28;

// A null image for a number that is not a sensor picture.
QImage SensorPicture(int bitmapNumber);

}  // namespace dcon_pictures
