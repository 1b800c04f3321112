// The live monitors' CSV rows: what each column takes from the scanner's
// answer, and that every row has the header's columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "monitoring/MonitorRows.h"

namespace {

CSumBuf Line(const std::vector<std::uint32_t>& values) {
  CSumBuf line(values.size());
  line.SetCount(1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    line[i] = values[i];
  }
  return line;
}

std::size_t Columns(const std::string& row) {
  return static_cast<std::size_t>(std::count(row.begin(), row.end(), ',')) + 1;
}

TEST(MonitorRows, UltrasonicPageColumnsAndFlags) {
  struct Case {
    std::uint8_t flags;
    std::string tail;
  };
  const Case cases[] = {
      {0x00, "0,0,0"},
      {0x84, "1,0,1"},  // "Detect" and "Detect Paper", not "By Level"
      {0x08, "0,1,0"},
      {0x73, "0,0,0"},  // other bits mean nothing here
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> page(128, 0);
    page[7] = 0xC8;
    page[8] = 0x0A;
    page[10] = 0x85;
    page[42] = c.flags;
    const auto values = monitor_rows::DecodeUss(page);
    ASSERT_TRUE(values);
    const std::string row = monitor_rows::UssRow(3, 250, *values);
    EXPECT_EQ(row, "3,250,200,10,133," + c.tail) << int{c.flags};
    EXPECT_EQ(Columns(row), Columns(monitor_rows::UssHeader()));
  }
  EXPECT_FALSE(monitor_rows::DecodeUss(std::vector<std::uint8_t>(127, 0xFF))) << "a short page is no reading";
  EXPECT_FALSE(monitor_rows::DecodeUss({}));
}

TEST(MonitorRows, SensorWordBits) {
  struct Case {
    std::uint32_t word;
    std::string row;
  };
  const Case cases[] = {
      {0x00000000, "1,0,0x00000000,0,0,0,0,0,0,0"}, {0x80000000, "1,0,0x80000000,1,0,0,0,0,0,0"},
      {0x08000000, "1,0,0x08000000,0,0,0,0,0,0,0"},  // bit 27 is not a sensor
      {0x05000000, "1,0,0x05000000,0,0,0,0,1,0,1"},  // cover and document
      {0xF7FFFFFF, "1,0,0xF7FFFFFF,1,1,1,1,1,1,1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(monitor_rows::SensorsRow(1, 0, c.word), c.row);
  }
  EXPECT_EQ(monitor_rows::SensorsHeader(), "reading,time_ms,word,bit31,bit30,bit29,bit28,bit26,bit25,bit24");
}

TEST(MonitorRows, AdRowHasEveryChannel) {
  std::array<std::uint8_t, 16> averages{};
  for (std::size_t i = 0; i < averages.size(); ++i) {
    averages[i] = static_cast<std::uint8_t>(i * 16);
  }
  const std::string row = monitor_rows::AdRow(2, 100, averages);
  EXPECT_EQ(row, "2,100,0,16,32,48,64,80,96,112,128,144,160,176,192,208,224,240");
  EXPECT_EQ(Columns(row), Columns(monitor_rows::AdHeader()));
}

TEST(MonitorRows, LineStatisticsForGrayAndColour) {
  // Gray duplex in line order: the front half, then the back half.
  const CSumBuf gray = Line({10, 20, 30, 100, 200, 300});
  const SensorMonitorFrame grayFrame = SplitCapture(gray, 1, 16);
  const std::string grayRow = monitor_rows::LinesRow(1, 0, grayFrame);
  EXPECT_EQ(grayRow, "1,0,30,10,20,300,100,200");
  EXPECT_EQ(Columns(grayRow), Columns(monitor_rows::LinesHeader(false)));

  // Colour: three planes, each split into front and back.
  const CSumBuf colour = Line({1, 3, 5, 7, 10, 30, 50, 70, 100, 300, 500, 700});
  const SensorMonitorFrame colourFrame = SplitCapture(colour, 3, 16);
  const std::string colourRow = monitor_rows::LinesRow(1, 0, colourFrame);
  EXPECT_EQ(colourRow, "1,0,3,1,2,30,10,20,300,100,200,7,5,6,70,50,60,700,500,600");
  EXPECT_EQ(Columns(colourRow), Columns(monitor_rows::LinesHeader(true)));
}

}  // namespace
