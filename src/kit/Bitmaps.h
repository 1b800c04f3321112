#pragma once

#include <QImage>

namespace kit {

// Bitmap resources shared by several windows, painted in code.
enum BitmapNumber : int {
  kBitmapLampOff = 186,     // dark red lamp
  kBitmapLampOn = 187,      // green lamp
  kBitmapLampUnused = 188,  // grey lamp of a channel that is never shown lit
  kBitmapScanner = 203,     // the scanner picture of the adjustment runner
};

inline constexpr int kLampSize = 16;

// The bitmap of `number`; a null image for a number this program has no
// picture for. White is the background of every bitmap (drawn transparent
// by CBitmapDraw).
QImage BitmapResource(int number);

}  // namespace kit
