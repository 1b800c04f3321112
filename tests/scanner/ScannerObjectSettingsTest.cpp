/*
 * Checks how CScannerLumo keeps its settings record. It checks the width and length limits under
 * the base CSetting rule and under the model's own rule, and the routing of each setting ID
 * through SetScanParameter. It also checks image modes that choose a gain record and LED values,
 * line-byte sizing, defaults taken from the parameters, and the window page built from a record.
 * The fixture puts a value derived from its index into every gain, offset and LED slot, so a value
 * copied from the wrong slot shows up. Table-driven tests call SetUp() again for each case, so no
 * case sees another case's writes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/CMessageLong.h"
#include "link/CCmdError.h"
#include "scanner/CScannerLumo.h"

namespace {

// A record that looks like an identified MX-5270A at 600 dpi, with every
// table filled with values that tell its parts apart.
class ScannerObjectSettings : public ::testing::Test {
 protected:
  // SetUp starts from a cleared record, so each field the tests read is either one of these or the
  // cleared value. Gain is record*16+byte and offset is 0x80 more, so gain[2][5] is 37 and
  // offset[2][5] is 0xA5. Stored LEDs are 1000+side*100+value and active LEDs 2000+side*100+value.
  void SetUp() override {
    s.Record() = tagSETTING::Cleared();
    s.baseXResolution = 600;
    s.baseYResolution = 600;
    s.maxWidthDots = 10200;
    s.maxLengthDots = 8400;
    s.xResolution = 600;
    s.yResolution = 600;
    s.width = 5000;
    s.length = 1000;
    for (std::size_t record = 0; record < kAnalogRecordCount; ++record) {
      for (std::size_t byte = 0; byte < 9; ++byte) {
        s.gain[record][byte] = static_cast<std::uint8_t>(record * 16 + byte);
        s.offset[record][byte] = static_cast<std::uint8_t>(0x80 + record * 16 + byte);
      }
    }
    for (std::size_t side = 0; side < kSideCount; ++side) {
      for (std::size_t value = 0; value < kLedValueCount; ++value) {
        s.storedLeds[side][value] = static_cast<std::uint16_t>(1000 + side * 100 + value);
        s.activeLeds[side][value] = static_cast<std::uint16_t>(2000 + side * 100 + value);
      }
    }
  }

  CScannerLumo s;
};

// The base rule scales maxWidthDots by xResolution/baseXResolution, so 300 dpi gives 10200*300/600
// = 5100. The model's rule gives smaller figures at 300 and 600 dpi (4844, 9688) and the base
// figure at 400 and 200.
TEST_F(ScannerObjectSettings, MaximumWidthByBothRules) {
  struct Case {
    std::uint16_t resolution;
    std::int32_t baseRule;
    std::int32_t lumoRule;
  };
  const Case cases[] = {
      {300, 5100, 4844},
      {600, 10200, 9688},
      {400, 6800, 6800},
      {200, 3400, 3400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    s.xResolution = c.resolution;
    EXPECT_EQ(s.GetBaseMaxWidth(), c.baseRule);
    // Naming CSetting:: turns off virtual dispatch, so this call gets the base rule even on a
    // CScannerLumo.
    EXPECT_EQ(s.CSetting::GetMaxWidth(), c.baseRule);
    EXPECT_EQ(s.GetMaxWidth(), c.lumoRule);
    // Through a base reference the call is virtual and must reach the override, unlike the
    // qualified call above.
    const CSetting& asSetting = s;
    EXPECT_EQ(asSetting.GetMaxWidth(), c.lumoRule) << "the model's rule must win through the base";
  }
}

// 8400*300/600 gives 4200. With a zero base resolution every limit comes out 0 instead of dividing
// by zero.
TEST_F(ScannerObjectSettings, MaximumLengthAndUnknownBaseResolution) {
  s.yResolution = 300;
  EXPECT_EQ(s.GetMaxLength(), 4200);
  s.baseXResolution = 0;
  s.baseYResolution = 0;
  EXPECT_EQ(s.GetBaseMaxWidth(), 0);
  EXPECT_EQ(s.GetMaxWidth(), 0);
  EXPECT_EQ(s.GetMaxLength(), 0);
  // A negative width is replaced by the maximum width, which is 0 once the base resolution is
  // zero.
  s.SetScanParameter(kSettingWidth, -1);
  EXPECT_EQ(s.width, 0);
}

// Each ID is sent as a CMessageLong and one field is read back through the case's lambda. Negative
// width and length fall back to the base maxima (10200, not the model's 9688). Only -1 centres
// left and top: (10200-5000)/2 = 2600 and (8400-1000)/2 = 3700, while -2 is stored as given.
// Offset and gain IDs keep only the low byte and map 14/16/15 and 18/20/19 to channels 0/1/2. ID
// 37 sets front green and blue but not red. Of each switch ID triple, the first sets both bytes of
// its pair, the second only the first byte and the third only the second byte.
TEST_F(ScannerObjectSettings, EverySettingId) {
  using Reader = std::function<std::int64_t(const tagSETTING&)>;
  struct Case {
    std::int32_t id;
    std::int32_t value;
    Reader read;
    std::int64_t expected;
  };
  const Case cases[] = {
      {1, 1, [](const tagSETTING& r) { return r.scanningSide; }, 1},
      {2, 300, [](const tagSETTING& r) { return r.xResolution; }, 300},
      {3, 150, [](const tagSETTING& r) { return r.yResolution; }, 150},
      {4, 1234, [](const tagSETTING& r) { return r.width; }, 1234},
      {4, -5, [](const tagSETTING& r) { return r.width; }, 10200},  // base rule, not 9688
      {5, 777, [](const tagSETTING& r) { return r.length; }, 777},
      {5, -1, [](const tagSETTING& r) { return r.length; }, 8400},
      {6, 12, [](const tagSETTING& r) { return r.left; }, 12},
      {6, -1, [](const tagSETTING& r) { return r.left; }, (10200 - 5000) / 2},
      {6, -2, [](const tagSETTING& r) { return r.left; }, -2},
      {7, 34, [](const tagSETTING& r) { return r.top; }, 34},
      {7, -1, [](const tagSETTING& r) { return r.top; }, (8400 - 1000) / 2},
      {8, 8, [](const tagSETTING& r) { return r.bitsPerSample; }, 8},
      {9, 3, [](const tagSETTING& r) { return r.samplesPerPixel; }, 3},
      {10, 9999, [](const tagSETTING& r) { return r.bytesPerLine; }, 9999},
      {11, 509, [](const tagSETTING& r) { return r.scanOption; }, 509},
      {12, 0x1234, [](const tagSETTING& r) { return r.scanParameter; }, 0x1234},
      {14, 0x1A5, [](const tagSETTING& r) { return r.offset[0][0]; }, 0xA5},
      {16, 0x1A6, [](const tagSETTING& r) { return r.offset[0][1]; }, 0xA6},
      {15, 0x1A7, [](const tagSETTING& r) { return r.offset[0][2]; }, 0xA7},
      {18, 0x2B5, [](const tagSETTING& r) { return r.gain[0][0]; }, 0xB5},
      {20, 0x2B6, [](const tagSETTING& r) { return r.gain[0][1]; }, 0xB6},
      {19, 0x2B7, [](const tagSETTING& r) { return r.gain[0][2]; }, 0xB7},
      {21, 4000, [](const tagSETTING& r) { return r.activeLeds[kFront][kLedBlue]; }, 4000},
      {22, 4001, [](const tagSETTING& r) { return r.activeLeds[kBack][kLedRed]; }, 4001},
      {23, 11, [](const tagSETTING& r) { return r.activeLeds[kFront][kLedRed]; }, 11},
      {24, 12, [](const tagSETTING& r) { return r.activeLeds[kBack][kLedRed]; }, 12},
      {25, 13, [](const tagSETTING& r) { return r.activeLeds[kFront][kLedGreen]; }, 13},
      {26, 14, [](const tagSETTING& r) { return r.activeLeds[kBack][kLedGreen]; }, 14},
      {27, 15, [](const tagSETTING& r) { return r.activeLeds[kFront][kLedBlue]; }, 15},
      {28, 16, [](const tagSETTING& r) { return r.activeLeds[kBack][kLedBlue]; }, 16},
      {29, 17, [](const tagSETTING& r) { return r.activeLeds[kFront][kLedOppositeRed]; }, 17},
      {30, 18, [](const tagSETTING& r) { return r.activeLeds[kBack][kLedOppositeRed]; }, 18},
      {31, 19, [](const tagSETTING& r) { return r.activeLeds[kFront][kLedOppositeGreen]; }, 19},
      {32, 20, [](const tagSETTING& r) { return r.activeLeds[kBack][kLedOppositeGreen]; }, 20},
      {33, 21, [](const tagSETTING& r) { return r.activeLeds[kFront][kLedOppositeBlue]; }, 21},
      {34, 0x12345, [](const tagSETTING& r) { return r.activeLeds[kBack][kLedOppositeBlue]; }, 0x2345},
      // The further value keeps its high byte (2006 = 07D6h, 2106 = 083Ah).
      {35, 0x1FF, [](const tagSETTING& r) { return r.activeLeds[kFront][kLedFurther]; }, 0x07FF},
      {36, 0x01, [](const tagSETTING& r) { return r.activeLeds[kBack][kLedFurther]; }, 0x0801},
      {37, 0x1C8, [](const tagSETTING& r) { return r.activeLeds[kFront][kLedGreen]; }, 0xC8},
      {37, 0x1C8, [](const tagSETTING& r) { return r.activeLeds[kFront][kLedBlue]; }, 0xC8},
      {37, 0x1C8, [](const tagSETTING& r) { return r.activeLeds[kFront][kLedRed]; }, 2000},
      {38, 7, [](const tagSETTING& r) { return r.activeLeds[kBack][kLedBlue]; }, 7},
      {39, 2, [](const tagSETTING& r) { return r.imageSwitches[0] * 10 + r.imageSwitches[1]; }, 22},
      {40, 3, [](const tagSETTING& r) { return r.imageSwitches[0] * 10 + r.imageSwitches[1]; }, 30},
      {41, 1, [](const tagSETTING& r) { return r.imageSwitches[0] * 10 + r.imageSwitches[1]; }, 1},
      {42, 3, [](const tagSETTING& r) { return r.imageSwitches[2] * 10 + r.imageSwitches[3]; }, 33},
      {43, 1, [](const tagSETTING& r) { return r.imageSwitches[2] * 10 + r.imageSwitches[3]; }, 10},
      {44, 2, [](const tagSETTING& r) { return r.imageSwitches[2] * 10 + r.imageSwitches[3]; }, 2},
      {45, 1, [](const tagSETTING& r) { return r.imageSwitches[4] * 10 + r.imageSwitches[5]; }, 11},
      {46, 2, [](const tagSETTING& r) { return r.imageSwitches[4] * 10 + r.imageSwitches[5]; }, 20},
      {47, 3, [](const tagSETTING& r) { return r.imageSwitches[4] * 10 + r.imageSwitches[5]; }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ID " << c.id << " value " << c.value);
    // Restores the fixture record so that writes from earlier cases do not leak into this one.
    SetUp();
    s.SetScanParameter(CMessageLong(c.id, c.value));
    EXPECT_EQ(c.read(s), c.expected);
  }
}

// The whole-table IDs write the low byte (0x55, 0x66) into the channels of every record except
// kRecordAdjusted. The expected values for that record are record 1's fixture bytes, so the test
// assumes kRecordAdjusted is 1.
TEST_F(ScannerObjectSettings, WholeTableIdsSkipTheAdjustedRecord) {
  s.SetScanParameter(kSettingOffsetAll, 0x155);
  s.SetScanParameter(kSettingGainAll, 0x166);
  for (std::size_t record = 0; record < kAnalogRecordCount; ++record) {
    SCOPED_TRACE(record);
    const bool filled = record != kRecordAdjusted;
    for (std::size_t channel = 0; channel < kChannelCount; ++channel) {
      EXPECT_EQ(s.offset[record][channel], filled ? 0x55 : 0x80 + 16 + channel);
      EXPECT_EQ(s.gain[record][channel], filled ? 0x66 : 16 + channel);
    }
    // The sensor-part bytes stay as they were.
    EXPECT_EQ(s.gain[record][5], record * 16 + 5);
  }
}

// A mode value of 4 is ignored, and 1 clears both flags. 2 changes only the first flag, so the
// second flag set earlier by 3 stays 1.
TEST_F(ScannerObjectSettings, ModeFlags) {
  EXPECT_EQ(s.GetModeFlags(), 1);
  s.SetScanParameter(kSettingModeFlags, 3);
  EXPECT_EQ(s.GetModeFlags(), 3);
  s.SetScanParameter(kSettingModeFlags, 2);
  EXPECT_EQ(s.GetModeFlags(), 2);
  EXPECT_EQ(s.modeFlags[1], 1) << "setting the first leaves the second";
  s.SetScanParameter(kSettingModeFlags, 4);
  EXPECT_EQ(s.GetModeFlags(), 2);
  s.SetScanParameter(kSettingModeFlags, 1);
  EXPECT_EQ(s.GetModeFlags(), 1);
  EXPECT_EQ(s.modeFlags, (std::array<std::int32_t, 2>{0, 0}));
}

TEST_F(ScannerObjectSettings, IgnoredIdsChangeNothing) {
  const tagSETTING before = s.Record();
  // IDs 53 and 55 are left out of this list, so this test makes no claim about them.
  for (const std::int32_t id : {0, 48, 49, 50, 51, 52, 54, 56, 1000, -1}) {
    SCOPED_TRACE(id);
    s.SetScanParameter(CMessageLong(id, 7));
    EXPECT_EQ(s.Record(), before);
  }
}

// Each mode copies one gain record into kRecordActive, leaves the offsets alone, writes all six
// image switches and sets the active LEDs from the stored ones. The 0x4000 modes turn every LED
// off and use gain records 2 to 7. The single-colour modes 1, 2 and 4 keep only that colour and
// its opposite among the first six values. Any further LED value keeps its stored value in those
// modes.
TEST_F(ScannerObjectSettings, ImageModes) {
  enum Leds { kRestored, kRed, kGreen, kBlue, kOff };
  struct Case {
    std::int32_t mode;
    std::size_t gainRecord;
    Leds leds;
    std::array<std::uint8_t, 6> switches;
  };
  const Case cases[] = {
      {0, 1, kRestored, {0, 0, 0, 0, 0, 0}},  {1, 1, kRed, {0, 0, 0, 0, 0, 0}},
      {2, 1, kGreen, {0, 0, 0, 0, 0, 0}},     {4, 1, kBlue, {0, 0, 0, 0, 0, 0}},
      {6, 1, kRestored, {0, 0, 1, 1, 0, 0}},  {7, 1, kRestored, {0, 0, 0, 0, 0, 0}},
      {23, 1, kRestored, {0, 0, 0, 0, 1, 1}}, {0x4001, 3, kOff, {1, 1, 0, 0, 0, 0}},
      {0x4002, 4, kOff, {2, 2, 0, 0, 0, 0}},  {0x4004, 5, kOff, {3, 3, 0, 0, 0, 0}},
      {0x4006, 6, kOff, {0, 0, 1, 1, 0, 0}},  {0x4007, 2, kOff, {0, 0, 0, 0, 0, 0}},
      {0x4017, 7, kOff, {0, 0, 0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SetUp();
    // Setting every switch to 9 first shows that each mode writes all six switches, including the
    // zeros.
    s.imageSwitches = {9, 9, 9, 9, 9, 9};
    const auto offsets = s.offset;
    s.SetImageMode(c.mode);

    EXPECT_EQ(s.imageMode, c.mode);
    EXPECT_EQ(s.gain[kRecordActive], s.gain[c.gainRecord]);
    // Byte 0 of a gain record is record*16, which shows which record was copied and not only that
    // the two records are equal.
    EXPECT_EQ(s.gain[kRecordActive][0], c.gainRecord * 16);
    EXPECT_EQ(s.offset, offsets);
    EXPECT_EQ(s.imageSwitches, c.switches);
    for (std::size_t side = 0; side < kSideCount; ++side) {
      for (std::size_t value = 0; value < kLedValueCount; ++value) {
        const std::uint16_t stored = s.storedLeds[side][value];
        std::uint16_t expected = stored;
        const bool firstSix = value <= kLedOppositeBlue;
        switch (c.leds) {
          case kRestored:
            break;
          case kRed:
          case kGreen:
          case kBlue: {
            const std::size_t kept = c.leds == kRed ? kLedRed : c.leds == kGreen ? kLedGreen : kLedBlue;
            // kept + 3 stands for the opposite LED of the same colour. This holds only while the
            // opposite values follow red, green and blue in the same order. Green, for example,
            // keeps kLedGreen and kLedOppositeGreen and zeroes the other four.
            if (firstSix && value != kept && value != kept + 3) {
              expected = 0;
            }
            break;
          }
          case kOff:
            expected = 0;
            break;
        }
        EXPECT_EQ(s.activeLeds[side][value], expected) << "side " << side << " value " << value;
      }
    }
  }
}

// An unknown mode throws CCmdError, and before that it puts back the stored LEDs and the adjusted
// gain record. The mode and the switches keep their earlier values.
TEST_F(ScannerObjectSettings, UnknownImageModeRestoresThenFails) {
  s.imageMode = 7;
  s.imageSwitches = {1, 2, 3, 1, 2, 3};
  try {
    s.SetImageMode(5);
    // Reached only if SetImageMode returned normally.
    FAIL() << "mode 5 was accepted";
  } catch (const CCmdError& error) {
    EXPECT_EQ(error.MessageText(), ".\\Scanner\\SettingSoftware");
    EXPECT_EQ(error.GetErrorText(), ".\\Scanner\\SettingSoftware");
  }
  EXPECT_EQ(s.imageMode, 7);
  EXPECT_EQ(s.imageSwitches, (std::array<std::uint8_t, 6>{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(s.activeLeds, s.storedLeds);
  EXPECT_EQ(s.gain[kRecordActive], s.gain[kRecordAdjusted]);
}

// bytesPerLine holds the bits of one line over all scanned sides, padded to a whole 32-bit word.
// scanningSide 1 counts two sides: 2*12*5104 = 122496 bits is 15312 bytes, and one-sided 12-bit
// 5104 gives 7656.
TEST_F(ScannerObjectSettings, WidthAndResolution) {
  struct Case {
    std::int32_t side;
    std::uint16_t bits;
    std::uint16_t samples;
    std::int32_t width;
    std::int32_t bytesPerLine;
  };
  const Case cases[] = {
      {1, 12, 1, 5104, 15312},                    // 2 x 12 x 5104 = 122496 bits
      {0, 12, 1, 5104, 7656},  {0, 12, 1, 5, 8},  // 60 bits padded to 64
      {1, 8, 3, 2552, 15312},  {0, 1, 1, 17, 4},  // 17 bits padded to 32
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    s.scanningSide = c.side;
    s.bitsPerSample = c.bits;
    s.samplesPerPixel = c.samples;
    s.SetWidth(c.width);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.bytesPerLine, c.bytesPerLine);
  }

  s.scanningSide = 0;
  s.bitsPerSample = 8;
  s.samplesPerPixel = 1;
  // SetResolution resets width and length to the base-rule maxima for the new resolution:
  // 10200*300/600 = 5100 and 8400*200/600 = 2800. It does not scale the old 5000 by 300/600.
  s.SetResolution(300, 200);
  EXPECT_EQ(s.xResolution, 300);
  EXPECT_EQ(s.yResolution, 200);
  EXPECT_EQ(s.width, 5100);
  EXPECT_EQ(s.bytesPerLine, 5100);
  EXPECT_EQ(s.length, 2800);
}

// GetSettings with nullptr loads the defaults into the scanner's own record: x resolution and
// width come from the parameters, while y resolution and length keep the fixture values.
// bytesPerLine 2552 is 2551 padded to a multiple of four. The cleared values and the first four
// switches are zeroed.
TEST_F(ScannerObjectSettings, DefaultsComeFromTheParameters) {
  s.Parameters().xResolution.Set(300);
  s.Parameters().windowWidthDefault.Set(2551);
  s.Parameters().rgbDefault.Set(32);
  s.Parameters().sppDefault.Set(3);
  s.imageSwitches = {1, 1, 1, 1, 1, 1};
  s.clearedValues = {5, 6};
  s.GetSettings(nullptr);
  EXPECT_EQ(s.xResolution, 300);
  EXPECT_EQ(s.yResolution, 600);
  EXPECT_EQ(s.width, 2551);
  EXPECT_EQ(s.bytesPerLine, 2552);
  EXPECT_EQ(s.length, 1000);
  EXPECT_EQ(s.scanningSide, 1);
  EXPECT_EQ(s.composition, 2);
  EXPECT_EQ(s.bitsPerSample, 12);
  EXPECT_EQ(s.samplesPerPixel, 1);
  EXPECT_EQ(s.rgbValue, 16);
  EXPECT_EQ(s.clearedValues, (std::array<std::int32_t, 2>{0, 0}));
  EXPECT_EQ(s.imageSwitches, (std::array<std::uint8_t, 6>{0, 0, 0, 0, 1, 1}));

  tagSETTING copy;
  // Given a record, GetSettings copies the whole current record into it.
  s.GetSettings(&copy);
  EXPECT_EQ(copy, s.Record());
}

TEST_F(ScannerObjectSettings, WindowPage) {
  tagSETTING other = s.Record();
  other.xResolution = 300;
  other.yResolution = 300;
  other.left = 10;
  other.top = 20;
  other.width = 2550;
  other.length = 3300;
  other.samplesPerPixel = 3;
  other.bitsPerSample = 8;
  other.rgbValue = 32;
  other.vendorFlagSwitch = 1;
  s.vendorFlagSwitch = 0;

  // Window page byte offsets are checked one by one. Byte 8 carries the window number passed in.
  // Left, top, width and length come out four times the 300 dpi dot counts: 10 gives 40 and 2550
  // gives 10200.
  const CCDB_SetWindowData page = s.BuildWindowPage(1, other);
  EXPECT_EQ(page.GetByte(8), 1);
  EXPECT_EQ(page.GetU16(10), 300);
  EXPECT_EQ(page.GetU16(12), 300);
  EXPECT_EQ(page.GetU32(14), 40u);
  EXPECT_EQ(page.GetU32(18), 80u);
  EXPECT_EQ(page.GetU32(22), 10200u);
  EXPECT_EQ(page.GetU32(26), 13200u);
  // Byte 33 is 5 for three samples per pixel here and 2 for one sample below.
  EXPECT_EQ(page.GetByte(33), 5);
  EXPECT_EQ(page.GetByte(34), 8);
  EXPECT_EQ(page.GetByte(37), 32);
  EXPECT_EQ(page.GetByte(50), 0) << "the vendor flag comes from the scanner's own record";

  s.vendorFlagSwitch = 1;
  s.samplesPerPixel = 1;
  // Byte 50 follows the scanner's own vendorFlagSwitch: 0 when it is 0 and 8 when it is 1.
  const CCDB_SetWindowData own = s.BuildWindowPage(0, s.Record());
  EXPECT_EQ(own.GetByte(33), 2);
  EXPECT_EQ(own.GetByte(50), 8);

  other.xResolution = 0;
  // A zero x resolution in the source record makes building the page throw.
  EXPECT_THROW(s.BuildWindowPage(0, other), CCmdError);
}

}  // namespace
