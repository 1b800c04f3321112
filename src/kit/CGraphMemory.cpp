/*
 * Keeps a bitmap of the widget's size, filled with the palette's button colour, and paints it
 * unchanged. A resize refills it, and the first paint fills it if no Fill has come before.
 */
#include "kit/CGraphMemory.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

namespace kit {

CGraphMemory::CGraphMemory(QWidget* parent) : QWidget(parent) {}

void CGraphMemory::Fill() {
  const QSize size = this->size().expandedTo(QSize(1, 1));
  bitmap_ = QImage(size, QImage::Format_RGB32);
  bitmap_.fill(palette().color(QPalette::Button));
}

void CGraphMemory::paintEvent(QPaintEvent* /*event*/) {
  if (bitmap_.isNull()) {
    Fill();
  }
  QPainter painter(this);
  painter.drawImage(0, 0, bitmap_);
}

void CGraphMemory::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Fill();
}

}  // namespace kit
