/*
 * Draws its stored text in a large bold font from the widget's top-left corner over a transparent
 * background; SetText stores the string and asks for a repaint.
 */
#include "checkwizard/CTextStatic.h"

#include <QPainter>

CTextStatic::CTextStatic(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
}

void CTextStatic::SetText(const std::string& text) {
  text_ = text;
  update();
}

void CTextStatic::paintEvent(QPaintEvent*) {
  if (!font_) {
    font_.emplace(QStringLiteral("MS UI Gothic"));
    font_->setStyleHint(QFont::SansSerif);
    font_->setPointSize(kPointSize);
    font_->setWeight(QFont::Bold);
  }
  QPainter painter(this);
  painter.setFont(*font_);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text_));
}
