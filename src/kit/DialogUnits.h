#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

#include "kit/DialogTypes.h"

namespace kit {

// Converts dialog units to pixels the way the old dialog templates did: the
// horizontal base unit is the font's average character width (the width of
// "A".."Z""a".."z" over 52, rounded), the vertical base unit its height; a
// dialog unit is a quarter of the one and an eighth of the other.
class DialogUnits {
 public:
  DialogUnits(int baseX, int baseY);
  static DialogUnits FromFont(const QFont& font);

  int BaseX() const { return baseX_; }
  int BaseY() const { return baseY_; }

  int ToPixelsX(int dluX) const;
  int ToPixelsY(int dluY) const;
  QRect ToPixels(const Dlu& rect) const;
  QSize ToPixels(const DluSize& size) const;

 private:
  int baseX_;
  int baseY_;
};

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);

}  // namespace kit
