/*
 * Draws the application icon on a 32-unit grid scaled to any pixel size, with a transparent
 * background, and gathers four rendered sizes into one QIcon.
 */
#include "ui/AppIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace ui {

QImage ApplicationIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // With size 16 the scale is 0.5, so the 27-unit body becomes 13.5 pixels wide.
  painter.scale(size / 32.0, size / 32.0);

  // The sheet standing in the feeder, with a few printed lines.
  QPainterPath sheet;
  sheet.moveTo(9, 2);
  sheet.lineTo(23, 2);
  sheet.lineTo(25, 16);
  sheet.lineTo(7, 16);
  sheet.closeSubpath();
  painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 0.8));
  painter.setBrush(Qt::white);
  painter.drawPath(sheet);
  painter.setPen(QPen(QColor(0x3C, 0x6E, 0xB4), 1.0));
  // The loop draws three text lines, at y = 5, 8 and 11.
  for (int y = 5; y <= 11; y += 3) {
    painter.drawLine(QPointF(11, y), QPointF(21.5, y));
  }

  // The scanner body with its output slot and power lamp.
  painter.setPen(QPen(QColor(0x2A, 0x33, 0x40), 1.0));
  painter.setBrush(QColor(0x5A, 0x6B, 0x82));
  painter.drawRoundedRect(QRectF(2.5, 13.5, 27, 14), 3, 3);
  painter.setBrush(QColor(0x2A, 0x33, 0x40));
  painter.drawRect(QRectF(6, 21, 20, 2));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x4C, 0xD1, 0x37));
  painter.drawEllipse(QPointF(25, 17), 1.4, 1.4);
  return image;
}

QIcon ApplicationIcon() {
  QIcon icon;
  // Each size is drawn afresh at its own resolution rather than scaled from one bitmap.
  for (const int size : {16, 32, 48, 64}) {
    icon.addPixmap(QPixmap::fromImage(ApplicationIconImage(size)));
  }
  return icon;
}

}  // namespace ui
