#pragma once

#include <cstdint>

#include "kit/ScrollBar.h"

class CSetting;

// A scroll bar (0..255) bound to one byte of the active gain or offset
// record: binding moves the thumb to the byte, storing writes the position
// into it under the settings lock (a capture never sees half a change).
class CGainOffsetScarollBar : public kit::ScrollBar {
 public:
  static constexpr int kMaximum = 255;

  explicit CGainOffsetScarollBar(CSetting& settings, QWidget* parent = nullptr);

  void Bind(std::uint8_t& value);
  void Store(int position);
  bool IsBound() const { return value_ != nullptr; }

 private:
  CSetting& settings_;
  std::uint8_t* value_ = nullptr;
};
