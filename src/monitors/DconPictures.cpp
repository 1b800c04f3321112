/*
 * Paints a sensor picture on demand from the kPictures table, where each bitmap number maps to one
 * sensor label and a lit or dark state. Each call paints a fresh image; nothing is cached. An
 * unknown number falls through the loop and yields a null QImage.
 */
#include "monitors/DconPictures.h"

#include <QPainter>

namespace dcon_pictures {
namespace {

struct Picture {
  int number;
  bool lit;
  const char* label;
};

// The bitmaps of the seven sensors: (lit, dark) pairs.
constexpr Picture kPictures[] = {
    {137, true, "S1"},  {138, false, "S1"}, {158, true, "S2"},  {157, false, "S2"}, {221, true, "S3"},
    {219, false, "S3"}, {220, true, "S4"},  {222, false, "S4"}, {142, true, "S5"},  {141, false, "S5"},
    {144, true, "S6"},  {139, false, "S6"}, {143, true, "S7"},  {140, false, "S7"},
};

}  // namespace

QImage SensorPicture(int bitmapNumber) {
  for (const Picture& picture : kPictures) {
    if (picture.number != bitmapNumber) {
      continue;
    }
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(0x30, 0x30, 0x30));
    // The lit flag alone picks the fill, the text colour and the bold weight; both pictures of a
    // sensor carry the same label.
    painter.setBrush(picture.lit ? QColor(0xFF, 0xB3, 0x00) : QColor(0xC8, 0xC8, 0xC8));
    painter.drawRoundedRect(1, 1, kWidth - 3, kHeight - 3, 4, 4);
    painter.setPen(picture.lit ? Qt::black : QColor(0x70, 0x70, 0x70));
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(picture.lit);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, kWidth, kHeight), Qt::AlignCenter, picture.label);
    return image;
  }
  return {};
}

}  // namespace dcon_pictures
