/*
 * Makes one colour of an image transparent.
 */
#include "kit/Picture.h"

namespace kit {

QImage MakeTransparent(const QImage& image, const QColor& transparent) {
  QImage result = image.convertToFormat(QImage::Format_ARGB32);
  // Alpha is masked off on both sides so that a pixel matches by colour alone; a matching pixel
  // becomes 0, fully transparent black.
  const QRgb key = transparent.rgb() & RGB_MASK;
  for (int y = 0; y < result.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
    for (int x = 0; x < result.width(); ++x) {
      if ((line[x] & RGB_MASK) == key) {
        line[x] = 0;
      }
    }
  }
  return result;
}

}  // namespace kit
