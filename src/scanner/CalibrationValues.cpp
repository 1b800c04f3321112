/*
 * Reads and writes calibration values on a scanner and converts them for display and entry. Each
 * write sends the value and then reads it back, returning what the device now holds rather than
 * what was requested. The DFD page holds three 16-bit values at byte offsets 0, 2 and 4. The sheet
 * and imprinter positions are signed 16-bit pairs in 1/1200-inch units, converted to and from
 * millimetre text.
 */
#include "scanner/CalibrationValues.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "scanner/CScanner.h"

namespace calibration {
namespace {

constexpr std::size_t kDaInitAt = 0;
constexpr std::size_t kCoefficientAt = 2;
constexpr std::size_t kDivisorAt = 4;

DfdValues ValuesOf(const CMsgBuffer& page) {
  DfdValues values;
  // A page shorter than 6 bytes yields the default-constructed values.
  if (page.Size() >= kDivisorAt + 2) {
    values.daInit = page.GetU16(kDaInitAt);
    values.coefficient = page.GetU16(kCoefficientAt);
    values.divisor = page.GetU16(kDivisorAt);
  }
  return values;
}

}  // namespace

DfdValues ReadDfdValues(CScanner& scanner) {
  return ValuesOf(scanner.ReadDfdData());
}

DfdValues WriteDfdValues(CScanner& scanner, const DfdValues& values) {
  // The read-modify-write keeps any bytes past offset 5 as the device had them; a short page is
  // first padded to 6 bytes.
  CMsgBuffer page = scanner.ReadDfdData();
  if (page.Size() < kDivisorAt + 2) {
    page.Resize(kDivisorAt + 2);
  }
  page.SetU16(kDaInitAt, values.daInit);
  page.SetU16(kCoefficientAt, values.coefficient);
  page.SetU16(kDivisorAt, values.divisor);
  scanner.WriteDfdData(page);
  return ReadDfdValues(scanner);
}

std::optional<std::uint32_t> Thickness(const DfdValues& values) {
  if (values.divisor == 0) {
    return std::nullopt;
  }
  // Uses truncating division: a coefficient of 5000 and a divisor of 40 give 125.
  return static_cast<std::uint32_t>(values.coefficient) / values.divisor;
}

std::optional<std::uint16_t> DivisorFor(std::uint16_t coefficient, std::uint32_t thickness) {
  // A thickness above the coefficient would give divisor 0, which Thickness rejects. For example,
  // 5000 and 125 give 40.
  if (thickness == 0 || thickness > coefficient) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(coefficient / thickness);
}

std::string CalLine(std::int32_t thickness, std::int32_t ad, std::int32_t gauge) {
  // For example, 100 * 250 / 200 = 125.0[um]; a gauge of 0 prints 0.0.
  const double value =
      gauge == 0 ? 0.0 : static_cast<double>(thickness) * static_cast<double>(ad) / static_cast<double>(gauge);
  char text[96];
  std::snprintf(text, sizeof text, "%d * %d / %d = %0.1f[um]", thickness, ad, gauge, value);
  return text;
}

std::uint8_t ReadLight(CScanner& scanner) {
  std::uint8_t value = 0;
  scanner.ReadVendorData(kLightCode, kLightRead, &value, 1);
  return value;
}

std::uint8_t WriteLight(CScanner& scanner, std::uint8_t value) {
  scanner.WriteVendorData(kLightCode, kLightWrite, &value, 1);
  return ReadLight(scanner);
}

ImprinterRegist ReadImprinterRegist(CScanner& scanner) {
  const vendor::ResistData data = scanner.GetResistData(vendor::kResistImprinter);
  return {static_cast<std::int16_t>(data.first), static_cast<std::int16_t>(data.second)};
}

ImprinterRegist WriteImprinterRegist(CScanner& scanner, const ImprinterRegist& values) {
  // The int16/uint16 casts keep the same 16 bits, so -5 is sent as 65531 and reads back as -5.
  scanner.SetResistData(vendor::kResistImprinter,
                        {static_cast<std::uint16_t>(values.trailing), static_cast<std::uint16_t>(values.leading)});
  return ReadImprinterRegist(scanner);
}

std::string MillimetreText(std::int16_t units) {
  // At 1200 units per inch, 100 units is 2.1167 mm. The magnitude is rounded to the nearest tenth,
  // half away from zero: 211.67 + 5 = 216.67, divided by 10 and floored gives 21, so the text is
  // "2.1"; -100 gives "-2.1".
  const double millimetres = units * 25.4 / 1200.0;
  const double tenths = std::floor((std::fabs(millimetres) * 100.0 + 5.0) / 10.0);
  char text[32];
  std::snprintf(text, sizeof text, "%0.1f", (units < 0 ? -tenths : tenths) / 10.0);
  return text;
}

std::optional<std::int16_t> UnitsFromMillimetres(double millimetres) {
  if (!std::isfinite(millimetres)) {
    return std::nullopt;
  }
  // Rounds to nearest, half away from zero: 2.1 mm is 99.21 units, which becomes 99. Values beyond
  // ±32767 units (about 693.6 mm) are rejected below.
  const double magnitude = std::floor(std::fabs(millimetres) * 1200.0 / 25.4 + 0.5);
  const double units = millimetres < 0 ? -magnitude : magnitude;
  if (units < std::numeric_limits<std::int16_t>::min() || units > std::numeric_limits<std::int16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(units);
}

SheetRegist ReadSheetRegist(CScanner& scanner) {
  const vendor::ResistData data = scanner.GetResistData(vendor::kResistSheet);
  return {static_cast<std::int16_t>(data.first), static_cast<std::int16_t>(data.second)};
}

std::optional<std::uint16_t> FeedSensorValueFor(std::int64_t typed) {
  // Negative input is rejected; values above kFeedSensorMaximum are clamped to it.
  if (typed < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(typed > kFeedSensorMaximum ? kFeedSensorMaximum : typed);
}

std::uint16_t ReadFeedSensor(CScanner& scanner) {
  return scanner.GetFeedSensorValue();
}

std::uint16_t WriteFeedSensor(CScanner& scanner, std::uint16_t value) {
  scanner.SetFeedSensorValue(value);
  return scanner.GetFeedSensorValue();
}

}  // namespace calibration
