/*
 * Paints the factory window's pictures with QPainter onto fresh ARGB images, with every length a
 * fraction of the requested size so one routine serves any control size. IndicatorPicture fills
 * the given background, then draws the name band and the rounded lamp with its state word.
 * DoneMark starts fully transparent and draws only a disc and a tick.
 */
#include "factory/FactoryPictures.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>

namespace factory {

namespace {

const QColor kLitLamp(0x1E, 0xC8, 0x3C);
const QColor kLitRim(0x0B, 0x6B, 0x1E);
const QColor kDarkLamp(0x3A, 0x3A, 0x3A);
const QColor kDarkRim(0x20, 0x20, 0x20);

// The size never goes below 6 pixels, so a very small picture still gets readable text; for a
// 20-pixel-high picture the name font would be 4 and becomes 6.
QFont BoldPixelFont(int pixels) {
  QFont font;
  font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("sans-serif")});
  font.setPixelSize(std::max(6, pixels));
  font.setBold(true);
  return font;
}

}  // namespace

QImage IndicatorPicture(const std::string& name, bool on, QSize size, const QColor& background) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(background);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const qreal w = size.width();
  const qreal h = size.height();

  // The sensor's name across the top quarter.
  const QRectF nameBox(0, 0, w, h * 0.28);
  painter.setFont(BoldPixelFont(static_cast<int>(h * 0.2)));
  painter.setPen(QColor(0x10, 0x10, 0x10));
  painter.drawText(nameBox, Qt::AlignCenter, QString::fromStdString(name));

  // The lamp below it, with its state written on it.
  const QRectF lamp(w * 0.06, h * 0.32, w * 0.88, h * 0.64);
  // The rim is 4% of the height but at least 2 pixels wide; at a height of 60 it is 2.4.
  painter.setPen(QPen(on ? kLitRim : kDarkRim, std::max(2.0, h * 0.04)));
  painter.setBrush(on ? kLitLamp : kDarkLamp);
  painter.drawRoundedRect(lamp, h * 0.1, h * 0.1);
  painter.setFont(BoldPixelFont(static_cast<int>(h * 0.3)));
  painter.setPen(on ? Qt::white : QColor(0x9A, 0x9A, 0x9A));
  painter.drawText(lamp, Qt::AlignCenter, on ? QStringLiteral("ON") : QStringLiteral("OFF"));
  return image;
}

QImage DoneMark(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The disc is the largest centred square, inset 1 pixel. For 100 by 60, s is 60 and the disc
  // starts at (21, 1) with a side of 58.
  const qreal s = std::min(size.width(), size.height());
  const QRectF disc((size.width() - s) / 2 + 1, (size.height() - s) / 2 + 1, s - 2, s - 2);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x2E, 0x9E, 0x44));
  painter.drawEllipse(disc);
  painter.setPen(QPen(Qt::white, s * 0.13, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath tick;
  tick.moveTo(disc.left() + s * 0.26, disc.top() + s * 0.52);
  tick.lineTo(disc.left() + s * 0.43, disc.top() + s * 0.69);
  tick.lineTo(disc.left() + s * 0.74, disc.top() + s * 0.32);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(tick);
  return image;
}

}  // namespace factory
