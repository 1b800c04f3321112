#pragma once

#include <QColor>
#include <QImage>

namespace kit {

// A copy of the image in which every pixel of `transparent` (compared
// without alpha) is fully transparent, as the old transparent blit drew it.
QImage MakeTransparent(const QImage& image, const QColor& transparent);

}  // namespace kit
