/*
 * Keeps the last shown position in shown_, so Refresh skips setText when the position is
 * unchanged.
 */
#include "monitors/CScrollText.h"

CScrollText::CScrollText(QWidget* parent) : QLabel(parent) {}

bool CScrollText::Refresh(int position) {
  if (position == shown_) {
    return false;
  }
  shown_ = position;
  setText(QString::number(position));
  return true;
}
