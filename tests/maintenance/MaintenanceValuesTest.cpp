// The arithmetic and the strict number parsing behind the maintenance
// windows and lumoctl: what an engineer types is either written as typed or
// refused, never turned into another value.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "link/DataPages.h"
#include "scanner/CScannerCfg.h"
#include "scanner/CalibrationValues.h"
#include "scanner/MaintenanceValues.h"
#include "scanner/NumberText.h"

namespace {

// Hex takes either letter case and surrounding spaces, but no 0x prefix, sign or empty text.
// Decimal refuses a plus sign and trailing letters. Both refuse a value above the maximum: 10000
// hex (65536) and 70000 against 0xFFFF, and 4294967296 against 0xFFFFFFFF.
TEST(NumberText, ParsesOnlyWhatIsExactlyANumberThatFits) {
  struct Case {
    const char* text;
    bool hex;
    std::uint64_t maximum;
    std::optional<std::uint64_t> expected;
  };
  const Case cases[] = {
      {"12C", true, 0xFFFF, 0x12C},
      {"12c", true, 0xFFFF, 0x12C},
      {" FF ", true, 0xFF, 0xFF},
      {"1G", true, 0xFFFF, {}},
      {"", true, 0xFFFF, {}},
      {"-1", true, 0xFFFF, {}},
      {"10000", true, 0xFFFF, {}},
      {"0x10", true, 0xFFFF, {}},
      {"300", false, 0xFFFF, 300},
      {"70000", false, 0xFFFF, {}},
      {"65535", false, 0xFFFF, 65535},
      {"+5", false, 0xFFFF, {}},
      {"12a", false, 0xFFFF, {}},
      {"4294967295", false, 0xFFFFFFFF, 0xFFFFFFFF},
      {"4294967296", false, 0xFFFFFFFF, {}},
  };
  for (const Case& c : cases) {
    const auto value = c.hex ? numbertext::ParseHex(c.text, c.maximum) : numbertext::ParseUnsigned(c.text, c.maximum);
    EXPECT_EQ(value, c.expected) << '"' << c.text << '"' << (c.hex ? " hex" : " dec");
  }
}

// ParseSigned, unlike ParseUnsigned, takes a leading plus. It refuses a bare sign and any value
// outside its range. ParseDecimal takes a point but not a comma, and Hex writes upper case with no
// leading zeros.
TEST(NumberText, SignedAndDecimalNumbers) {
  EXPECT_EQ(numbertext::ParseSigned("-1", -5, 5), -1);
  EXPECT_EQ(numbertext::ParseSigned("+3", -5, 5), 3);
  EXPECT_EQ(numbertext::ParseSigned("6", -5, 5), std::nullopt);
  EXPECT_EQ(numbertext::ParseSigned("-", -5, 5), std::nullopt);
  EXPECT_EQ(numbertext::ParseDecimal("-12.7"), -12.7);
  EXPECT_EQ(numbertext::ParseDecimal("25"), 25.0);
  EXPECT_EQ(numbertext::ParseDecimal("2,5"), std::nullopt);
  EXPECT_EQ(numbertext::ParseDecimal("abc"), std::nullopt);
  EXPECT_EQ(numbertext::Hex(0), "0");
  EXPECT_EQ(numbertext::Hex(0x12C), "12C");
  EXPECT_EQ(numbertext::Hex(0xFFFFFFFF), "FFFFFFFF");
}

// The difference is taken modulo 2^32, so 10 - 20 gives 4294967296 - 10 = 4294967286 instead of a
// negative number.
TEST(Counters, RollerCountIsTheUnsignedDifferenceOfFeedAndReplacement) {
  struct Case {
    std::uint32_t feed;
    std::uint32_t replacement;
    std::uint32_t roller;
  };
  const Case cases[] = {{1500, 1000, 500}, {1000, 1000, 0}, {10, 20, 4294967286u}};
  for (const Case& c : cases) {
    CServiceData page;
    page.SetU32(maintenance::kFeedCount, c.feed);
    page.SetU32(maintenance::kReplacement1, c.replacement);
    EXPECT_EQ(maintenance::RollerCount(page), c.roller) << c.feed << " - " << c.replacement;
  }
}

// jam without a number names counter P01, while feed has no offset and so cannot be set by name.
// LengthText shows millimetres with one decimal.
TEST(Counters, NamesAndTypedValues) {
  EXPECT_EQ(maintenance::CounterOffset("jam"), maintenance::kJamP01);
  EXPECT_EQ(maintenance::CounterOffset("jam3"), maintenance::kJamP03);
  EXPECT_EQ(maintenance::CounterOffset("feed"), std::nullopt) << "the feed counter is not settable";
  EXPECT_EQ(maintenance::ParseCounter("4294967295"), 0xFFFFFFFFu);
  EXPECT_EQ(maintenance::ParseCounter("12ab"), std::nullopt);
  EXPECT_EQ(maintenance::LengthText(maintenance::kShortDocument), "355.6(mm)");
  EXPECT_EQ(maintenance::LengthText(maintenance::kLongDocument), "1000.0(mm)");
}

// Thickness is coefficient / divisor (3000 / 30 = 100) and has no value for divisor 0. DivisorFor
// inverts it (3000 / 120 = 25) and refuses thickness 0 and 3001. CalLine gives product over gauge
// to one decimal: -7 * 3 / 2 = -10.5.
TEST(DfdArithmetic, ThicknessDivisorAndCalculator) {
  EXPECT_EQ(calibration::Thickness({0, 3000, 30}), 100u);
  EXPECT_EQ(calibration::Thickness({0, 3000, 0}), std::nullopt);
  EXPECT_EQ(calibration::DivisorFor(3000, 120), 25);
  EXPECT_EQ(calibration::DivisorFor(3000, 0), std::nullopt);
  EXPECT_EQ(calibration::DivisorFor(3000, 3001), std::nullopt) << "a divisor of 0 leaves no thickness";
  EXPECT_EQ(calibration::CalLine(100, 150, 0), "100 * 150 / 0 = 0.0[um]");
  EXPECT_EQ(calibration::CalLine(100, 150, 60), "100 * 150 / 60 = 250.0[um]");
  EXPECT_EQ(calibration::CalLine(-7, 3, 2), "-7 * 3 / 2 = -10.5[um]");
}

// Millimetres are units * 25.4 / 1200 shown to one decimal, so 3 units (0.0635) shows 0.1 and 1
// unit (0.0212) shows 0.0.
TEST(ImprinterArithmetic, MillimetresAndUnitsOfAn1200thInch) {
  struct Case {
    std::int16_t units;
    const char* text;
  };
  const Case shown[] = {{1200, "25.4"}, {-600, "-12.7"}, {0, "0.0"}, {1, "0.0"}, {3, "0.1"}, {-3, "-0.1"}};
  for (const Case& c : shown) {
    EXPECT_EQ(calibration::MillimetreText(c.units), c.text) << c.units;
  }
  // The inverse rounds to the nearest unit. 693.5 mm is 32763.8, giving 32764, and 0.01 mm is
  // 0.47, giving 0. 700 mm is 33070.9, beyond 32767.
  EXPECT_EQ(calibration::UnitsFromMillimetres(-12.7), -600);
  EXPECT_EQ(calibration::UnitsFromMillimetres(25.4), 1200);
  EXPECT_EQ(calibration::UnitsFromMillimetres(0.01), 0);
  EXPECT_EQ(calibration::UnitsFromMillimetres(693.5), 32764);
  EXPECT_EQ(calibration::UnitsFromMillimetres(700.0), std::nullopt) << "beyond a signed 16-bit value";
}

// Values above 255 become 255, while negatives are refused rather than clamped to 0.
TEST(FeedSensorValue, ClampsAbove255AndRefusesNegatives) {
  EXPECT_EQ(calibration::FeedSensorValueFor(300), 255);
  EXPECT_EQ(calibration::FeedSensorValueFor(255), 255);
  EXPECT_EQ(calibration::FeedSensorValueFor(0), 0);
  EXPECT_EQ(calibration::FeedSensorValueFor(-1), std::nullopt);
}

// The fixed list holds 11 items. SR_SLICE is two bytes read big-endian, 01 2C = 300, and its
// status line lists each byte in hex followed by a space. DFD_CUR_DAC is one byte, so 0x100
// throws.
TEST(ScannerCfg, FixedListAndValueBytes) {
  CScannerCfgList list = CScannerCfgList::Build();
  ASSERT_EQ(list.Items().size(), 11u);
  CScannerCfg* slice = list.Find("SR_SLICE");
  ASSERT_NE(slice, nullptr);
  EXPECT_EQ(slice->ReadParameter(), 0x9Eu);
  EXPECT_EQ(slice->WriteParameter(), 0xA8u);
  slice->SetData({0x01, 0x2C});
  EXPECT_EQ(slice->Value(), 300u);
  EXPECT_EQ(slice->StatusLine(), "SR_SLICE : 01 2C ");
  CScannerCfg* dac = list.Find("DFD_CUR_DAC");
  ASSERT_NE(dac, nullptr);
  EXPECT_EQ(dac->Size(), 1u);
  EXPECT_EQ(dac->MaxValue(), 0xFFu);
  EXPECT_THROW(dac->SetValue(0x100), std::invalid_argument);
  EXPECT_EQ(list.Find("NO_SUCH"), nullptr);
}

}  // namespace
