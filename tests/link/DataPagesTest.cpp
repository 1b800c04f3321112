/*
 * Exercises the data pages built on the byte buffer. The window page turns its geometry into
 * 1/1200 inch and keeps negative edges signed, and the imprinter page keeps its text out of the
 * position field. The scan-mode pages set flag bits from their switches, and the sensor-setting
 * page stores front and back blocks that read back unchanged. The light-adjustment page reads back
 * each value it carries, refuses a page that is too short, and SetLightAdjMode logs the values for
 * all modes.
 */
#include "link/DataPages.h"

#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"
#include "RecordingCommandObject.h"
#include "link/LightAdjMode.h"
#include "link/VendorCommands.h"

namespace {

TEST(WindowPage, GeometryIsStoredIn1200thsOfAnInch) {
  struct Case {
    std::uint16_t xRes, yRes;
    std::uint32_t left, top, width, length;
    std::uint32_t unitsLeft, unitsTop, unitsWidth, unitsLength;
  };
  // Each axis converts as value × 1200 / resolution, truncated. At 600×200 dpi, left 1 becomes 2,
  // top 1 becomes 6 and length 2201 becomes 13206. In the last case 4,000,000 × 1200 = 4.8 billion
  // does not fit in 32 bits, yet the result 685714285 is still right.
  const Case cases[] = {
      {300, 300, 0, 0, 2550, 3300, 0, 0, 10200, 13200},
      {600, 200, 1, 1, 5100, 2201, 2, 6, 10200, 13206},
      {400, 400, 1, 3, 3, 1, 3, 9, 9, 3},
      {700, 150, 1, 1, 1, 1, 1, 8, 1, 8},                              // 1200/700 truncates to 1
      {7, 9, 1, 1, 4000000, 4000000, 171, 133, 685714285, 533333333},  // no 32-bit overflow in between
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.xRes);
    tagWINDOWPAGE window;
    window.xResolution = test.xRes;
    window.yResolution = test.yRes;
    window.left = test.left;
    window.top = test.top;
    window.width = test.width;
    window.length = test.length;
    const CCDB_SetWindowData page(window);
    // The page is 52 bytes. It holds the resolutions at 10 and 12, then left, top, width and
    // length as 32-bit fields at 14, 18, 22 and 26.
    ASSERT_EQ(page.Size(), 52u);
    EXPECT_EQ(page.GetU16(10), test.xRes);
    EXPECT_EQ(page.GetU16(12), test.yRes);
    EXPECT_EQ(page.GetU32(14), test.unitsLeft);
    EXPECT_EQ(page.GetU32(18), test.unitsTop);
    EXPECT_EQ(page.GetU32(22), test.unitsWidth);
    EXPECT_EQ(page.GetU32(26), test.unitsLength);
  }
}

// An edge left of or above the origin goes out as a negative number of
// 1/1200 inch, truncated towards zero, at every resolution.
TEST(WindowPage, NegativeEdgesStaySigned) {
  struct Case {
    std::uint16_t resolution;
    std::int32_t edge;
    std::uint32_t units;
  };
  const Case cases[] = {
      {300, -10, 0xFFFFFFD8},   // -40
      {500, -10, 0xFFFFFFE8},   // -24
      {600, -10, 0xFFFFFFEC},   // -20
      {700, -10, 0xFFFFFFEF},   // -17.14 -> -17
      {1000, -10, 0xFFFFFFF4},  // -12
      {700, -1, 0xFFFFFFFF},    // -1.71 -> -1
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << test.resolution << " dpi, " << test.edge);
    tagWINDOWPAGE window;
    window.xResolution = test.resolution;
    window.yResolution = test.resolution;
    // The fields are unsigned, so a negative edge is passed in by casting, and the page must treat
    // it as signed. For example, -10 at 700 dpi is -17.14, which is truncated to -17 = 0xFFFFFFEF.
    window.left = static_cast<std::uint32_t>(test.edge);
    window.top = static_cast<std::uint32_t>(test.edge);
    window.width = 100;
    window.length = 100;
    const CCDB_SetWindowData page(window);
    EXPECT_EQ(page.GetU32(14), test.units);
    EXPECT_EQ(page.GetU32(18), test.units);
  }
}

TEST(WindowPage, FlagsAndComposition) {
  tagWINDOWPAGE window;
  window.xResolution = window.yResolution = 300;
  window.gray = false;
  window.bitsPerPixel = 24;
  window.vendorFlag = false;
  const CCDB_SetWindowData colour(window);
  EXPECT_EQ(colour.GetByte(33), 5);
  EXPECT_EQ(colour.GetByte(34), 24);
  EXPECT_EQ(colour.GetByte(50), 0);
  EXPECT_EQ(colour.GetU16(6), 44);
  EXPECT_EQ(colour.GetByte(38), 0x10);

  window.xResolution = 0;
  // A zero resolution, which the conversion divides by, is refused with std::invalid_argument.
  EXPECT_THROW(CCDB_SetWindowData{window}, std::invalid_argument);
}

TEST(ImprinterPage, TextStopsBeforeThePosition) {
  CCDB_DefineImprinterScanModeData page;
  const std::string full(66, 'Z');
  page.SetText(full);
  page.SetPosition(0xBEEF);
  // The text field covers bytes 6..71, 66 characters in all, and the position is a 16-bit field
  // right after it at 72.
  for (std::size_t i = 6; i < 72; ++i) {
    EXPECT_EQ(page.GetByte(i), 'Z') << i;
  }
  EXPECT_EQ(page.GetU16(72), 0xBEEF);

  // A longer text is cut at 66 characters and never reaches byte 72; a
  // shorter one that follows leaves no characters of the first behind.
  page.SetText(std::string(80, 'Y'));
  // An 80-character text is cut at 66 characters, so byte 71 holds the last character and the
  // position at 72 is kept.
  EXPECT_EQ(page.GetByte(71), 'Y');
  EXPECT_EQ(page.GetU16(72), 0xBEEF);
  page.SetText("OK");
  // Setting a shorter text clears the rest of the field, so only "OK" reads back.
  EXPECT_EQ(page.GetText(6, 66), "OK");
  EXPECT_EQ(page.GetU16(4), 0x3454);
}

TEST(ScanModePages, FlagBitsFollowTheSwitches) {
  CCDB_DefineScanModeData page;
  page.SetFlagByte(0x4F);  // as read back from the scanner
  page.SetFirstModeSwitch(true);
  page.SetModeByte(32);
  // 0x4F together with the two switches gives 0x7F, so together they set the bits 0x30; clearing
  // them gives 0x4F back.
  EXPECT_EQ(page.FlagByte(), 0x7F);
  page.SetFirstModeSwitch(false);
  page.SetModeByte(16);
  EXPECT_EQ(page.FlagByte(), 0x4F);
  page.SetDuplex(true);
  EXPECT_TRUE(page.Duplex());
  // Duplex shows as 0x01 in byte 7.
  EXPECT_EQ(page.GetByte(7), 0x01);

  CCDB_DefineFilterScanModeData filter;
  filter.Set(2, {10, 20, 30, 40}, false, true);
  EXPECT_EQ(filter.GetByte(7), 2);
  // The third of the four values lands in byte 17, and the last argument shows as 64 in byte 18.
  EXPECT_EQ(filter.GetByte(17), 30);
  EXPECT_EQ(filter.GetByte(18), 64);

  CCDB_DefineAddScanModeData additional;
  additional.SetAdditionalMode(true, /*suppress=*/true);
  // With suppress set, byte 6 stays 0 even though the mode is switched on.
  EXPECT_EQ(additional.GetByte(6), 0);
}

TEST(SensorSettingPage, SidesRoundTrip) {
  const tagADJUSTSIDE front{{1, 2, 3}, {4, 5, 6}, {0x1000, 0x2000, 0x3000}, 13, 14, {0x0102, 0x0304, 0x0506}};
  const tagADJUSTSIDE back{{7, 8, 9}, {10, 11, 12}, {0xFFFF, 0x0001, 0x8000}, 15, 16, {0x1FFF, 0x0000, 0x0A0B}};
  // The front block starts at 0 and the back block at 20. Byte 3 and byte 7 of each block hold the
  // side's two single-byte values, and bytes 14..19 hold the three opposite-LED words, for example
  // 0x0102 as 01 02 at bytes 14 and 15.
  const CCDB_AdjustData page(front, back);
  EXPECT_EQ(page.GetSide(CCDB_AdjustData::kFrontOffset), front);
  EXPECT_EQ(page.GetSide(CCDB_AdjustData::kBackOffset), back);
  // The spare bytes of each block carry the side's channel gain and offset.
  EXPECT_EQ(page.GetByte(3), 13);
  EXPECT_EQ(page.GetByte(7), 14);
  EXPECT_EQ(page.GetByte(23), 15);
  EXPECT_EQ(page.GetByte(27), 16);
  // Bytes 14..19 of each block carry the opposite LEDs, big-endian.
  EXPECT_EQ(page.GetByte(14), 0x01);
  EXPECT_EQ(page.GetByte(19), 0x06);
  EXPECT_EQ(page.GetByte(34), 0x1F);
  EXPECT_EQ(page.GetByte(39), 0x0B);
  // Without opposite LED values the spare bytes stay 0.
  const CCDB_AdjustData plain(tagADJUSTSIDE{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, tagADJUSTSIDE{});
  for (const std::size_t spare : {14u, 15u, 16u, 17u, 18u, 19u}) {
    EXPECT_EQ(plain.GetByte(spare), 0) << "byte " << spare;
  }
}

// Every field with its own value, so that a swapped position shows.
tagLIGHTADJMODE DistinctLightValues() {
  tagLIGHTADJMODE values;
  // The counter starts at 0x0101 and goes up by one for each field, and yg takes only its low
  // byte, so no two fields share a value.
  std::uint16_t next = 0x0101;
  for (auto& mode : values.modes) {
    for (auto* side : {&mode.front, &mode.back}) {
      side->red = next++;
      side->green = next++;
      side->blue = next++;
      side->yg = static_cast<std::uint8_t>(next++);
    }
  }
  values.gain = {11, 12, 13, 14, 15, 16, 17};
  values.offset = {21, 22, 23, 24, 25, 26, 27};
  return values;
}

TEST(LightAdjustmentPage, WriteThenReadReturnsEveryCarriedValue) {
  const auto written = DistinctLightValues();
  const CCDB_LightAdjMode page(written);
  // The page is 176 bytes.
  ASSERT_EQ(page.Size(), 176u);

  // Since read starts at zero, any field the page leaves untouched reads as 0.
  tagLIGHTADJMODE read;  // all zero
  page.ReadInto(read);

  const auto& w = written.modes;
  const auto& r = read.modes;
  EXPECT_EQ(r[kLightGray].front, w[kLightGray].front);
  EXPECT_EQ(r[kLightGray].back, w[kLightGray].back);
  EXPECT_EQ(r[kLightRedEmphasis].front, w[kLightRedEmphasis].front);
  EXPECT_EQ(r[kLightEmboss].front.red, w[kLightEmboss].front.red);
  EXPECT_EQ(r[kLightEmboss].front.green, w[kLightEmboss].front.green);
  EXPECT_EQ(r[kLightEmboss].front.blue, w[kLightEmboss].front.blue);
  EXPECT_EQ(r[kLightRedDropOut].front.red, w[kLightRedDropOut].front.red);
  EXPECT_EQ(r[kLightGreenDropOut].front.green, w[kLightGreenDropOut].front.green);
  EXPECT_EQ(r[kLightBlueDropOut].front.blue, w[kLightBlueDropOut].front.blue);
  EXPECT_EQ(r[kLightRedDropOut].back.red, w[kLightRedDropOut].back.red);
  EXPECT_EQ(r[kLightGreenDropOut].back.green, w[kLightGreenDropOut].back.green);
  EXPECT_EQ(r[kLightBlueDropOut].back.blue, w[kLightBlueDropOut].back.blue);
  EXPECT_EQ(read.gain, written.gain);
  EXPECT_EQ(read.offset, written.offset);
  // These YG values are read but written as 0.
  EXPECT_EQ(r[kLightRedDropOut].front.yg, 0);
  EXPECT_EQ(r[kLightGreenDropOut].front.yg, 0);
  EXPECT_EQ(r[kLightBlueDropOut].front.yg, 0);
  EXPECT_EQ(r[kLightEmboss].front.yg, 0);
  // Fields the page does not carry are not touched.
  EXPECT_EQ(r[kLightEmboss].back, tagLIGHTADJMODE::Side{});
  // The page does not carry the green value of RedDropOut's front, so it stays 0.
  EXPECT_EQ(r[kLightRedDropOut].front.green, 0);

  // Positions of the table.
  EXPECT_EQ(page.GetU16(56), w[kLightRedEmphasis].front.red);
  EXPECT_EQ(page.GetU16(120), w[kLightEmboss].front.blue);
  EXPECT_EQ(page.GetByte(68), written.gain.redEmphasisFront);
  EXPECT_EQ(page.GetByte(132), written.offset.embossFront);
  EXPECT_EQ(page.GetByte(160), w[kLightRedEmphasis].front.yg);
  // Bytes 76..115 of the table carry nothing and stay zero.
  for (std::size_t pos = 76; pos < 116; ++pos) {
    EXPECT_EQ(page.GetByte(pos), 0) << pos;
  }
}

TEST(LightAdjustmentPage, ShortPageRaisesTheCheckedAccessorsErrorAndChangesNothing) {
  CCDB_LightAdjMode page(DistinctLightValues());
  // At 150 bytes the page lacks the YG bytes, which lie at 160 and later.
  page.Resize(150);  // holds the LED and level fields, not the YG of RedEmphasis/Emboss
  tagLIGHTADJMODE values;
  values.modes[kLightGray].front.red = 77;
  EXPECT_THROW(page.ReadInto(values), BufferRangeError);
  // The refused read leaves the caller's values exactly as they were.
  EXPECT_EQ(values.modes[kLightGray].front.red, 77);
}

TEST(LightAdjustmentPage, WritingLogsTheDumpOfAllModes) {
  linktest::LogCapture log;
  linktest::RecordingCommandObject device;
  tagLIGHTADJMODE values;
  values.modes[kLightEmboss].back = {1, 2, 3, 4};  // shown although the page does not carry it
  values.gain.grayBack = 5;
  values.offset.embossFront = 6;
  vendor::SetLightAdjMode(device, values);

  // The log holds a header, four lines for each side of each of six modes, the gain and offset
  // lines, and a footer. Only the Emboss back values and the two levels that were set are nonzero.
  std::vector<std::string> expected = {"SAVE ADJUSTMENT DATA ----------------->\n"};
  const char* modeLines[] = {"\tGray\n",        "\tRedDropOut\n",  "\tGreenDropOut\n",
                             "\tBlueDropOut\n", "\tRedEmphasis\n", "\tEmboss\n"};
  for (std::size_t mode = 0; mode < 6; ++mode) {
    expected.push_back(modeLines[mode]);
    for (const char* side : {"\t\tFront\n", "\t\tBack\n"}) {
      expected.push_back(side);
      const bool embossBack = mode == kLightEmboss && std::string(side) == "\t\tBack\n";
      for (const auto& [name, value] : {std::pair{"Red", 1}, {"Green", 2}, {"Blue", 3}, {"YG", 4}}) {
        expected.push_back(std::string("\t\t\t") + name + " = " + std::to_string(embossBack ? value : 0) + "\n");
      }
    }
  }
  for (const char* line :
       {"\tGain Gray  Front (0)\n", "\tGain Gray  Back  (5)\n", "\tGain Red   Front (0)\n", "\tGain Green Front (0)\n",
        "\tGain Blue  Front (0)\n", "\tGain Red Emphasis Front (0)\n", "\tGain Emboss Front (0)\n",
        "\tOffset Gray  Front (0)\n", "\tOffset Gray  Back  (0)\n", "\tOffset Red   Front (0)\n",
        "\tOffset Green Front (0)\n", "\tOffset Blue  Front (0)\n", "\tOffset Red Emphasis Front (0)\n",
        "\tOffset Emboss Front (6)\n", "SAVE ADJUSTMENT DATA <-----------------\n"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(log.Records(), expected);
  // Logging the dump adds no command: only the one page is sent to the device.
  ASSERT_EQ(device.commands.size(), 1u);
}

}  // namespace
