#pragma once

class CScanner;

// The bit adjustment ("Bit Adjustment..."), the last step of the sensor
// adjustment sequence: the black reference (LEDs off) and the white
// reference (LEDs at their adjusted values), the black and white level
// checks, and the shading coefficients. The references and coefficients
// stay in the scanner object's sum buffers (ShadingBuffers.h). A failed
// check raises a command error whose localised text names the side, colour
// or pixel parity ("Black Level Error - Front", "White Level Error - Back",
// ...); the scanner's command errors propagate. With the debug-output
// switch on, the black reference, the white reference and the coefficients
// are dumped as text into the temporary directory ("Black.txt",
// "Shading.txt", "whiteR.txt").
void BitAdjustment(CScanner& scanner);

// The level checks and the shading target of the bit adjustment, from the
// profile: "BlackDataLevelCheck" (Min 1, Max 8190), "WhiteDataLevelCheck"
// (Min 100, Max 8190), "IgnorePixelsFront" / "IgnorePixelsBack" and
// "WhiteTargetVal" (4094).
struct LevelLimits {
  bool enabled = true;
  int min = 0;
  int max = 0;
};

struct BitAdjustmentProfile {
  LevelLimits black;
  LevelLimits white;
  int ignoreFront = 0;
  int ignoreBack = 0;
  int whiteTarget = 0;
};

BitAdjustmentProfile ReadBitAdjustmentProfile();
