/*
 * Converts dialog units to pixels from two base units measured on a font, with MulDiv doing the
 * rounded scaling.
 */
#include "kit/DialogUnits.h"

#include <QFontMetrics>
#include <cstdint>
#include <cstdlib>

namespace kit {

namespace {
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
}

// The product is taken in 64 bits so it cannot overflow int; the magnitude is rounded by adding
// half the divisor, then the sign is put back: MulDiv(5, 7, 4) is (35 + 2) / 4 = 9, and MulDiv(-5,
// 7, 4) is -9. A zero divisor gives 0.
int MulDiv(int a, int b, int c) {
  if (c == 0) {
    return 0;
  }
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const std::int64_t half = std::llabs(c) / 2;
  const bool negative = (product < 0) != (c < 0);
  const std::int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

// Bases below 1 are raised to 1.
DialogUnits::DialogUnits(int baseX, int baseY) : baseX_(baseX > 0 ? baseX : 1), baseY_(baseY > 0 ? baseY : 1) {}

DialogUnits DialogUnits::FromFont(const QFont& font) {
  const QFontMetrics metrics(font);
  const int alphabetWidth = metrics.horizontalAdvance(QString::fromLatin1(kAlphabet));
  // Average width over 52 letters, rounded: a 338-pixel alphabet gives (338 / 26 + 1) / 2 = (13 +
  // 1) / 2 = 7.
  return DialogUnits((alphabetWidth / 26 + 1) / 2, metrics.height());
}

int DialogUnits::ToPixelsX(int dluX) const {
  return MulDiv(dluX, baseX_, 4);
}

int DialogUnits::ToPixelsY(int dluY) const {
  return MulDiv(dluY, baseY_, 8);
}

QRect DialogUnits::ToPixels(const Dlu& rect) const {
  // Both corners are converted, as the templates did, so that neighbouring
  // controls meet without gaps from rounding.
  const int left = ToPixelsX(rect.x);
  const int top = ToPixelsY(rect.y);
  const int right = ToPixelsX(rect.x + rect.w);
  const int bottom = ToPixelsY(rect.y + rect.h);
  return QRect(left, top, right - left, bottom - top);
}

QSize DialogUnits::ToPixels(const DluSize& size) const {
  return QSize(ToPixelsX(size.w), ToPixelsY(size.h));
}

}  // namespace kit
