// The sensor monitor's parts without a window: taking a capture apart for
// the graph and the statistics, the reference-file reorder, and the
// "ledAdjustment.txt" file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "monitoring/SensorMonitorFrame.h"
#include "monitors/LedAdjustmentFile.h"
#include "support/TempDir.h"

namespace {

// Builds a buffer from a vector with its count set to one, so averages are not divided further.
CSumBuf Values(std::vector<std::uint32_t> values) {
  CSumBuf buffer(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    buffer[i] = values[i];
  }
  buffer.SetCount(1);
  return buffer;
}

TEST(SensorMonitorFrame, GrayAndColourAreSplitByTheRgbValue) {
  struct Case {
    const char* name;
    int samples;
    int rgb;
    std::vector<std::uint32_t> line;
    std::vector<std::uint32_t> front0;
    std::vector<std::uint32_t> back2;
  };
  // rgb 16 keeps line order and rgb 32 pixel order: {1,2,3,4} gray splits into halves (front
  // {1,2}) or alternate values (front {1,3}); colour in pixel order takes every third value per
  // colour, then alternates front and back, so front red is {1,7} and back blue {6,12}.
  const Case cases[] = {
      {"gray line order: halves", 1, 16, {1, 2, 3, 4}, {1, 2}, {}},
      {"gray pixel order: pairs", 1, 32, {1, 2, 3, 4}, {1, 3}, {}},
      {"colour line order: thirds, then halves", 3, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2}, {11, 12}},
      {"colour pixel order: triples, then pairs", 3, 32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 7}, {6, 12}},
  };
  for (const Case& c : cases) {
    const SensorMonitorFrame frame = SplitCapture(Values(c.line), c.samples, c.rgb);
    // The colour flag is set exactly when there are three samples per pixel.
    EXPECT_EQ(frame.colour, c.samples == 3) << c.name;
    EXPECT_EQ(frame.front[0].Values(), c.front0) << c.name;
    EXPECT_EQ(frame.back[2].Values(), c.back2) << c.name;
  }
}

TEST(SensorMonitorFrame, StatisticsTextsPerSideAndColour) {
  // The six gray values split into front {100,300,200} and back {4095,0,5}; the back average
  // 4100/3=1366.67 shows as 1367. Numbers are padded to three characters but wider ones are kept
  // whole.
  const SensorMonitorFrame gray = SplitCapture(Values({100, 300, 200, 4095, 0, 5}), 1, 16);
  EXPECT_EQ(gray.frontText, "F : Max = 300, Min = 100, Avg = 200");
  EXPECT_EQ(gray.backText, "B : Max = 4095, Min =   0, Avg = 1367");

  // Thirds then halves: the red third {1,3,9,9} gives front {1,3} and back {9,9}; green front is
  // {10,20} and blue front {50,60}. Colour lines are joined by newlines.
  const SensorMonitorFrame colour = SplitCapture(Values({1, 3, 9, 9, 10, 20, 30, 40, 50, 60, 70, 80}), 3, 16);
  EXPECT_EQ(colour.frontText,
            "R : Max =   3, Min =   1, Avg =   2\nG : Max =  20, Min =  10, Avg =  15\n"
            "B : Max =  60, Min =  50, Avg =  55");
  // The first 35 characters are the whole back red line.
  EXPECT_EQ(colour.backText.substr(0, 35), "R : Max =   9, Min =   9, Avg =   9");

  // The average is that of the summed lines: 4 lines summed into 40 and 80.
  CSumBuf summed = Values({40, 80});
  summed.SetCount(4);
  // (40+80)/2=60, divided by the count 4, gives 15; the maximum and minimum are not divided.
  EXPECT_EQ(StatisticsText('F', summed), "F : Max =  80, Min =  40, Avg =  15");
}

TEST(SensorMonitorFrame, PlanesBecomeTriplesInTheOrderThirdSecondFirst) {
  // Six values make three planes of two; position i becomes third[i], second[i], first[i].
  EXPECT_EQ(PlanesToTriples(Values({1, 2, 10, 20, 100, 200})).Values(),
            (std::vector<std::uint32_t>{100, 10, 1, 200, 20, 2}));
  // Four values give planes of 4/3=1 value, so the fourth is left out.
  EXPECT_EQ(PlanesToTriples(Values({1, 2, 3, 4})).Values(), (std::vector<std::uint32_t>{3, 2, 1}))
      << "a value past three whole planes is dropped";
  EXPECT_TRUE(PlanesToTriples(CSumBuf()).IsEmpty());
}

// Each test gets its own temporary directory; WriteText writes in binary mode so CR LF line ends
// reach the reader unchanged.
class LedFile : public ::testing::Test {
 protected:
  std::filesystem::path Path() const { return dir_.Path() / led_adjustment_file::kFileName; }
  void WriteText(const std::string& text) const { std::ofstream(Path(), std::ios::binary) << text; }

  testsupport::TempDir dir_;
};

TEST_F(LedFile, WrittenValuesReadBackIntoTheirFields) {
  // Only the first three gain and offset channels and the first six LEDs of each side are set,
  // including the largest LED value 8191.
  tagSETTING written = tagSETTING::Cleared();
  written.gain[kRecordActive] = {11, 12, 13, 0, 0, 0, 0, 0, 0};
  written.offset[kRecordActive] = {21, 22, 23, 0, 0, 0, 0, 0, 0};
  written.activeLeds[kFront] = {1000, 1001, 1002, 1003, 1004, 1005, 0};
  written.activeLeds[kBack] = {2000, 2001, 2002, 2003, 2004, 8191, 0};
  ASSERT_TRUE(led_adjustment_file::Write(Path(), written));

  std::ifstream file(Path());
  std::string first;
  std::string second;
  std::getline(file, first);
  std::getline(file, second);
  EXPECT_EQ(first, "Gain Front and Red");
  EXPECT_EQ(second, "11");

  tagSETTING read = tagSETTING::Cleared();
  const auto result = led_adjustment_file::Read(Path(), read);
  EXPECT_TRUE(result.found);
  // 3 gains + 3 offsets + 6 front LEDs + 6 back LEDs make 18 entries, and reading them back
  // restores the whole structure.
  EXPECT_EQ(result.taken, 18);
  EXPECT_TRUE(result.refused.empty());
  EXPECT_EQ(read, written);
}

TEST_F(LedFile, ReadingTakesKnownNamesAndRefusesValuesOutOfRange) {
  struct Case {
    const char* name;
    std::string text;
    int taken;
    std::size_t refused;
    std::uint8_t gainGreen;
    std::uint16_t ledFrontRed;
  };
  // Gains take 0 to 255 and LEDs 0 to 8191; a refused value leaves the starting gain 1 or LED 500
  // in place, unknown names are skipped without being refused, and a name with no value line
  // counts as refused.
  const Case cases[] = {
      {"one entry", "Gain Green\n7\n", 1, 0, 7, 500},
      {"CR LF lines", "Gain Green\r\n7\r\n", 1, 0, 7, 500},
      {"unknown names are skipped", "Colour\n9\nGain Green\n8\n", 1, 0, 8, 500},
      {"a byte above 255", "Gain Green\n300\n", 0, 1, 1, 500},
      {"a negative byte", "Gain Green\n-1\n", 0, 1, 1, 500},
      {"an LED value above 8191", "LED Front Red\n8192\n", 0, 1, 1, 500},
      {"the largest LED value", "LED Front Red\n8191\n", 1, 0, 1, 8191},
      {"not a number", "Gain Green\nseven\nLED Front Red\n12x\n", 0, 2, 1, 500},
      {"a name without a value", "Gain Green\n", 0, 1, 1, 500},
  };
  for (const Case& c : cases) {
    tagSETTING settings = tagSETTING::Cleared();
    // Every gain channel starts at 1 so a value that is taken or refused shows in the channel-2
    // check.
    settings.gain[kRecordActive] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    settings.activeLeds[kFront][kLedRed] = 500;
    const tagSETTING before = settings;
    WriteText(c.text);
    const auto result = led_adjustment_file::Read(Path(), settings);
    EXPECT_TRUE(result.found) << c.name;
    EXPECT_EQ(result.taken, c.taken) << c.name;
    EXPECT_EQ(result.refused.size(), c.refused) << c.name;
    EXPECT_EQ(settings.gain[kRecordActive][kChannel2], c.gainGreen) << c.name;
    EXPECT_EQ(settings.activeLeds[kFront][kLedRed], c.ledFrontRed) << c.name;
    // Nothing else changes.
    settings.gain[kRecordActive][kChannel2] = before.gain[kRecordActive][kChannel2];
    settings.activeLeds[kFront][kLedRed] = before.activeLeds[kFront][kLedRed];
    EXPECT_EQ(settings, before) << c.name;
  }
}

TEST_F(LedFile, AMissingFileIsNotFound) {
  tagSETTING settings = tagSETTING::Cleared();
  // A missing file reports not found and leaves the settings untouched.
  const auto result = led_adjustment_file::Read(dir_.Path() / "none.txt", settings);
  EXPECT_FALSE(result.found);
  EXPECT_EQ(settings, tagSETTING::Cleared());
}

}  // namespace
