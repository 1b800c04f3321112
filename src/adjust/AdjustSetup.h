#pragma once

#include <cstdint>
#include <string_view>

class CScanner;

// Puts a value back when the scope ends, on every path.
template <class T>
class RestoreOnExit {
 public:
  explicit RestoreOnExit(T& value) : value_(value), saved_(value) {}
  RestoreOnExit(const RestoreOnExit&) = delete;
  RestoreOnExit& operator=(const RestoreOnExit&) = delete;
  ~RestoreOnExit() { value_ = saved_; }

  const T& Saved() const { return saved_; }

 private:
  T& value_;
  T saved_;
};

// Shared set-up of the sensor adjustments.

// The adjustments' tunable values: integers in the section "Scanner" of the
// application's profile, read at the point of use with their default, so a
// missing value never fails.
int ProfileInt(std::string_view key, int defaultValue);

// The twelve LED setting IDs of both light groups of both sides, in the
// order the adjustments reset them: front group 1 red, green, blue, back
// group 1, front group 2, back group 2.
inline constexpr std::int32_t kAllLedIds[12] = {23, 25, 27, 24, 26, 28, 29, 31, 33, 30, 32, 34};

// Sets all twelve LED values to `value`.
void SetAllLeds(CScanner& scanner, std::int32_t value);

// An adjustment read of `lines` lines at the current X resolution with the
// read mode `readMode` (filter mode and window vendor flag 0).
void PrepareAdjustRead(CScanner& scanner, int readMode, int lines = 8);

// Reads the scan mode page back and sends it again with bit 6 of its flag
// byte cleared.
void ResendScanModeWithoutBit6(CScanner& scanner);

// The command error "Adjustment failed." (used as it stands; the window
// that shows it looks it up).
[[noreturn]] void ThrowAdjustmentFailed();

// A command error whose text is the localised `english`.
[[noreturn]] void ThrowLocalised(const char* english);

// Whether the scan data come in line order (the sheet-feed sensors, RGB
// value 16) and whether the colour mode has three planes.
bool IsLineOrder(const CScanner& scanner);
bool IsPixelOrder(const CScanner& scanner);
bool IsColour(const CScanner& scanner);
