/*
 * Loads a bitmap lazily at paint time, turns its white pixels transparent, and caches it until
 * SetBitmapNumber clears it.
 */
#include "kit/CBitmapDraw.h"

#include <QPainter>

#include "kit/Picture.h"

namespace kit {

CBitmapDraw::CBitmapDraw(QWidget* parent) : QWidget(parent) {}

void CBitmapDraw::SetBitmapNumber(int number) {
  number_ = number;
  loaded_ = false;
  bitmap_ = {};
  update();
}

void CBitmapDraw::paintEvent(QPaintEvent* /*event*/) {
  if (!loaded_) {
    const QImage image = BitmapResource(number_);
    bitmap_ = image.isNull() ? image : MakeTransparent(image, Qt::white);
    // This is set even for a null image, so a missing bitmap is not looked up again at every
    // paint.
    loaded_ = true;
  }
  if (!bitmap_.isNull()) {
    QPainter painter(this);
    painter.drawImage(0, 0, bitmap_);
  }
}

}  // namespace kit
