/*
 * Paints the wizard's pictures into transparent premultiplied ARGB images. Mark draws a filled
 * circle with a white tick or cross scaled to its size, which OkMark and NgMark call in green and
 * red. InputPicture draws a lamp sized to the height, followed by a label.
 */
#include "checkwizard/CheckPictures.h"

#include <QPainter>
#include <QPainterPath>

namespace checkwizard {
namespace {

QImage Canvas(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

QImage Mark(int size, const QColor& fill, bool tick) {
  QImage image = Canvas(size, size);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawEllipse(QRectF(1, 1, s - 2, s - 2));
  // The stroke and the tick or cross points are fractions of the size: a 20-pixel mark gets a
  // 2.6-pixel stroke and a tick from (5.4, 10.4) through (8.8, 13.8) to (14.8, 6.6).
  QPen pen(Qt::white, s * 0.13, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  if (tick) {
    QPainterPath path;
    path.moveTo(s * 0.27, s * 0.52);
    path.lineTo(s * 0.44, s * 0.69);
    path.lineTo(s * 0.74, s * 0.33);
    painter.drawPath(path);
  } else {
    painter.drawLine(QPointF(s * 0.32, s * 0.32), QPointF(s * 0.68, s * 0.68));
    painter.drawLine(QPointF(s * 0.68, s * 0.32), QPointF(s * 0.32, s * 0.68));
  }
  return image;
}

}  // namespace

QImage OkMark(int size) {
  return Mark(size, QColor(0x2E, 0x9E, 0x44), true);
}

QImage NgMark(int size) {
  return Mark(size, QColor(0xC6, 0x28, 0x28), false);
}

QImage InputPicture(const std::string& label, bool on, int width, int height) {
  QImage image = Canvas(width, height);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal lamp = height - 4;
  painter.setPen(QPen(QColor(0x55, 0x55, 0x55), 1));
  painter.setBrush(on ? QColor(0xFF, 0xB3, 0x00) : QColor(0xC8, 0xC8, 0xC8));
  painter.drawEllipse(QRectF(2, 2, lamp, lamp));
  painter.setPen(on ? Qt::black : QColor(0x70, 0x70, 0x70));
  QFont font = painter.font();
  // The text is two thirds of the height but at least 8 pixels, so a height of 16 gives 10 pixels.
  font.setPixelSize(std::max(8, height * 2 / 3));
  font.setBold(on);
  painter.setFont(font);
  painter.drawText(QRectF(lamp + 7, 0, width - lamp - 7, height), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromStdString(label));
  return image;
}

}  // namespace checkwizard
