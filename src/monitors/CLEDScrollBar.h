#pragma once

#include <cstdint>

#include "kit/ScrollBar.h"

class CSetting;

// A scroll bar (0..8191) bound to one 16-bit LED value of the settings:
// binding moves the thumb to the value, storing writes the position into it
// under the settings lock.
class CLEDScrollBar : public kit::ScrollBar {
 public:
  static constexpr int kMaximum = 8191;

  explicit CLEDScrollBar(CSetting& settings, QWidget* parent = nullptr);

  void Bind(std::uint16_t& value);
  void Store(int position);
  bool IsBound() const { return value_ != nullptr; }

 private:
  CSetting& settings_;
  std::uint16_t* value_ = nullptr;
};
