/*
 * Scroll bar editing one bound 16-bit LED value, taking the settings lock on each read and write.
 */
#include "monitors/CLEDScrollBar.h"

#include <algorithm>

#include "scanner/CSetting.h"

CLEDScrollBar::CLEDScrollBar(CSetting& settings, QWidget* parent)
    : kit::ScrollBar(Qt::Horizontal, parent), settings_(settings) {
  SetRange(0, kMaximum);
}

void CLEDScrollBar::Bind(std::uint16_t& value) {
  value_ = &value;
  const auto lock = settings_.LockSettings();
  // A value above 8191 shows at the end; it changes only on Store.
  setValue(std::min<int>(value, kMaximum));
}

void CLEDScrollBar::Store(int position) {
  if (value_ == nullptr) {
    return;
  }
  const auto lock = settings_.LockSettings();
  *value_ = static_cast<std::uint16_t>(std::clamp(position, 0, kMaximum));
}
