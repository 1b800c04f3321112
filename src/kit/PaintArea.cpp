/*
 * Paints the area by calling the owner's painter callback with the whole rect, clipped to the
 * region that needs painting, then draws a sunken frame over it when the border is set.
 */
#include "kit/PaintArea.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace kit {

PaintArea::PaintArea(QWidget* parent) : QWidget(parent) {}

void PaintArea::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setClipRect(event->rect());
  if (painter_) {
    painter_(painter, rect());
  }
  if (border_) {
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
  }
}

}  // namespace kit
