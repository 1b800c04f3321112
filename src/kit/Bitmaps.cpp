/*
 * Paints the shared bitmaps in code: a lamp in one of three colours and a side view of a scanner.
 * Any other number yields a null image.
 */
#include "kit/Bitmaps.h"

#include <QPainter>

namespace kit {
namespace {

QImage Lamp(const QColor& fill) {
  QImage image(kLampSize, kLampSize, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(QColor(0x40, 0x40, 0x40));
  painter.setBrush(fill);
  // The circle spans pixels 1 to 14, leaving a white margin that CBitmapDraw makes transparent.
  painter.drawEllipse(1, 1, kLampSize - 3, kLampSize - 3);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill.lighter(160));
  // A smaller ellipse in a lighter shade of the fill, near the top left of the lamp.
  painter.drawEllipse(4, 4, 4, 3);
  return image;
}

// A sheet-fed scanner from the side: body, feeder tray and output tray.
QImage Scanner() {
  QImage image(96, 64, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(QColor(0x30, 0x30, 0x30));
  painter.setBrush(QColor(0xB0, 0xB8, 0xC0));
  painter.drawRoundedRect(16, 24, 64, 32, 4, 4);
  painter.setBrush(QColor(0xE0, 0xE0, 0xE0));
  painter.drawPolygon(QPolygon({QPoint(22, 24), QPoint(44, 4), QPoint(52, 4), QPoint(34, 24)}));
  painter.drawRect(60, 52, 30, 4);
  painter.setBrush(QColor(0x2E, 0x9E, 0x44));
  painter.drawEllipse(70, 30, 5, 5);
  return image;
}

}  // namespace

QImage BitmapResource(int number) {
  switch (number) {
    case kBitmapLampOff:
      return Lamp(QColor(0x70, 0x10, 0x10));
    case kBitmapLampOn:
      return Lamp(QColor(0x20, 0xD0, 0x30));
    case kBitmapLampUnused:
      return Lamp(QColor(0x90, 0x90, 0x90));
    case kBitmapScanner:
      return Scanner();
    // Callers check isNull() to tell that no picture exists for the number.
    default:
      return {};
  }
}

}  // namespace kit
