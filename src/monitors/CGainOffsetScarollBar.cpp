/*
 * Scroll bar that shows and edits one gain or offset byte through a bound pointer, taking the
 * settings lock on each read and write.
 */
#include "monitors/CGainOffsetScarollBar.h"

#include <algorithm>

#include "scanner/CSetting.h"

CGainOffsetScarollBar::CGainOffsetScarollBar(CSetting& settings, QWidget* parent)
    : kit::ScrollBar(Qt::Horizontal, parent), settings_(settings) {
  SetRange(0, kMaximum);
}

void CGainOffsetScarollBar::Bind(std::uint8_t& value) {
  value_ = &value;
  const auto lock = settings_.LockSettings();
  setValue(value);
}

void CGainOffsetScarollBar::Store(int position) {
  // Store before Bind does nothing.
  if (value_ == nullptr) {
    return;
  }
  const auto lock = settings_.LockSettings();
  *value_ = static_cast<std::uint8_t>(std::clamp(position, 0, kMaximum));
}
