#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CScanner;

// Calibration values of the double-feed detector, the imprinter and the feed
// sensor, and the arithmetic the maintenance windows and lumoctl do on them.
// Command errors leave as CCmdError.
namespace calibration {

// ---- double-feed detection data ----

struct DfdValues {
  std::uint16_t daInit = 0;       // bytes 0..1: DA converter initial value
  std::uint16_t coefficient = 0;  // bytes 2..3: document coefficient
  std::uint16_t divisor = 0;      // bytes 4..5: thickness divisor
};

DfdValues ReadDfdValues(CScanner& scanner);
// Reads the page, changes the three values and writes it back whole: the
// decision target at bytes 6..7 and what follows stay as the adjustment
// left them. Returns the values read back.
DfdValues WriteDfdValues(CScanner& scanner, const DfdValues& values);

// Document thickness in micrometres: coefficient / divisor; nothing when
// the divisor is 0.
std::optional<std::uint32_t> Thickness(const DfdValues& values);
// The divisor that makes `coefficient` give `thickness` (integer division);
// nothing for a thickness of 0 or one above the coefficient, whose divisor
// of 0 would leave the scanner without a thickness.
std::optional<std::uint16_t> DivisorFor(std::uint16_t coefficient, std::uint32_t thickness);

// "%d * %d / %d = %0.1f[um]": thickness x AD / gauge (0.0 when the gauge is 0).
std::string CalLine(std::int32_t thickness, std::int32_t ad, std::int32_t gauge);

// The DFD light value: the one-byte configuration value "DFD_CUR_DAC".
inline constexpr std::uint8_t kLightCode = 0x80;
inline constexpr std::uint32_t kLightRead = 0x50;
inline constexpr std::uint32_t kLightWrite = 0x51;
std::uint8_t ReadLight(CScanner& scanner);
std::uint8_t WriteLight(CScanner& scanner, std::uint8_t value);

// ---- imprinter registration (signed 16-bit, 1/1200 inch) ----

struct ImprinterRegist {
  std::int16_t trailing = 0;  // bytes 0..1: from the trailing edge
  std::int16_t leading = 0;   // bytes 2..3: from the leading edge
};

ImprinterRegist ReadImprinterRegist(CScanner& scanner);
// Writes both values and returns them as read back.
ImprinterRegist WriteImprinterRegist(CScanner& scanner, const ImprinterRegist& values);

// Millimetres with one decimal, rounded half away from zero: 1200 -> "25.4".
std::string MillimetreText(std::int16_t units);
// sign x integer part of (|mm| x 1200 / 25.4 + 0.5); nothing when the
// result does not fit a signed 16-bit value.
std::optional<std::int16_t> UnitsFromMillimetres(double millimetres);

// ---- sheet registration (qualifier 0), shown by the registration data window ----

struct SheetRegist {
  std::int16_t first = 0;
  std::int16_t second = 0;
};
SheetRegist ReadSheetRegist(CScanner& scanner);

// ---- feed sensor initial value ----

inline constexpr std::int64_t kFeedSensorMaximum = 255;
// The value written for a typed one: above 255 the scanner gets 255;
// negative values are refused (nothing).
std::optional<std::uint16_t> FeedSensorValueFor(std::int64_t typed);
std::uint16_t ReadFeedSensor(CScanner& scanner);
// Writes and returns the value read back.
std::uint16_t WriteFeedSensor(CScanner& scanner, std::uint16_t value);

}  // namespace calibration
