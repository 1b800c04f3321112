// The AD converter monitor: the averaging rule, the count field and its
// limits, the readings from the virtual scanner, "DFD Adj" and what closing
// leaves behind.
#include <regex>
#include <string>
#include <vector>

#include "monitoring/AdAverager.h"
#include "monitors/CADConDlg.h"
#include "windows/DiagnosticsBench.h"

namespace {

using kit::testing::Click;
using kit::testing::FireTimer;
using kit::testing::RunModal;
using kit::testing::TypeText;

// Builds one reading of AdAverager::kChannels bytes, with channel 0 set to channel0 and every
// other channel to others. For example, Reading(0x10, 0x20) gives 10h followed by 20h in each
// remaining channel.
std::vector<std::uint8_t> Reading(std::uint8_t channel0, std::uint8_t others = 0) {
  std::vector<std::uint8_t> reading(AdAverager::kChannels, others);
  reading[0] = channel0;
  return reading;
}

TEST(AdAveraging, ChannelAveragesAreRoundedOverTheKeptReadings) {
  struct Case {
    const char* name;
    int count;
    std::vector<std::uint8_t> channel0;
    std::uint8_t expected;
  };
  // The expected byte is the sum of the newest count readings plus one, divided by how many were
  // kept. Four FFh readings give (3FCh + 1) / 4 = FFh, so full scale never rounds past one byte.
  const Case cases[] = {
      {"count 3: (34h + 1) / 3", 3, {0x10, 0x11, 0x13}, 0x11},
      {"only the newest count readings", 2, {0xF0, 0x10, 0x11}, 0x11},  // (21h + 1) / 2
      {"fewer readings than the count", 30, {0x01, 0x02}, 0x02},        // (3 + 1) / 2
      {"count 1 shows the last reading", 1, {0x50, 0x60}, 0x60},
      {"full scale", 4, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFF},
  };
  for (const Case& c : cases) {
    AdAverager averager;
    ASSERT_TRUE(averager.SetCount(c.count));
    for (const std::uint8_t value : c.channel0) {
      // Every other channel reads 20h throughout, so channel 15 must average to 20h whatever
      // channel 0 does.
      ASSERT_TRUE(averager.Add(Reading(value, 0x20)));
    }
    const auto averages = averager.Averages();
    ASSERT_TRUE(averages) << c.name;
    EXPECT_EQ((*averages)[0], c.expected) << c.name;
    EXPECT_EQ((*averages)[15], 0x20) << c.name;
  }
}

// SetCount alone trims nothing. The next Add drops all but the newest count readings, here 05h and
// the new 07h.
TEST(AdAveraging, LoweringTheCountKeepsTheNewestReadingsAtTheNextReading) {
  AdAverager averager;
  ASSERT_TRUE(averager.SetCount(5));
  for (const std::uint8_t value : {0x01, 0x02, 0x03, 0x04, 0x05}) {
    averager.Add(Reading(value));
  }
  ASSERT_TRUE(averager.SetCount(2));
  EXPECT_EQ(averager.Readings(), 5u) << "nothing is dropped before the next reading";
  averager.Add(Reading(0x07));
  EXPECT_EQ(averager.Readings(), 2u);
  EXPECT_EQ((*averager.Averages())[0], 0x06);  // (05h + 07h + 1) / 2
}

// Counts 0, -1, 31 and 1000 are refused and the default count of 1 stays. A 15-byte reading is
// refused, and with nothing kept Averages() is empty.
TEST(AdAveraging, CountsOutsideOneToThirtyAndShortReadingsAreRefused) {
  AdAverager averager;
  for (const int count : {0, -1, 31, 1000}) {
    EXPECT_FALSE(averager.SetCount(count)) << count;
  }
  EXPECT_EQ(averager.Count(), 1);
  EXPECT_FALSE(averager.Add(std::vector<std::uint8_t>(15, 1)));
  EXPECT_FALSE(averager.Averages());
}

class AdMonitorWindow : public diagtest::DiagnosticsWindow {
 protected:
  // A snapshot of the virtual scanner's mechanical state, read afresh on each call.
  sim::Mechanics Mechanics() { return Device().GetStatus().mechanics; }
};

// The window opens with count 1 and empty channel fields. Each firing of the read timer takes one
// reading and fills all 16 fields.
TEST_F(AdMonitorWindow, ShowsTheAveragedReadingsInHexadecimal) {
  CADConDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetCaption(), "AD Converter Moniter");
    EXPECT_EQ(d.GetText(CADConDlg::kCount), "1") << "the default count";
    EXPECT_EQ(d.GetText(CADConDlg::kFirstChannel), "");
    FireTimer(d, CADConDlg::kReadTimer);
    // Each channel field must be two upper-case hexadecimal digits followed by "h", for example
    // "3Ch".
    const std::regex hex("[0-9A-F]{2}h");
    for (int channel = 0; channel < 16; ++channel) {
      EXPECT_TRUE(std::regex_match(d.GetText(CADConDlg::kFirstChannel + channel), hex)) << channel;
    }
    // The dialog handed to the script is the window itself, so the cast reaches its averager.
    const auto& averager = static_cast<CADConDlg&>(d).Averager();
    EXPECT_EQ(averager.Readings(), 1u);

    // A reading that fails is skipped: nothing kept, the texts stay.
    const std::string before = d.GetText(CADConDlg::kFirstChannel + 3);
    Device().FailNextCommand(sim::sense::kHardwareError, sim::CommandMatch{0xFF, 0x55});
    FireTimer(d, CADConDlg::kReadTimer);
    // No armed faults are left, which shows the fault was consumed by this timer's reading.
    EXPECT_EQ(ArmedFaults(), 0u);
    EXPECT_EQ(averager.Readings(), 1u);
    EXPECT_EQ(d.GetText(CADConDlg::kFirstChannel + 3), before);
    Click(d, CADConDlg::kClose);
  });
}

// A count of 31, 0 or an empty field puts the last accepted count, 5, back into the field, and the
// averager keeps 5. A count of 30 is taken as it is.
TEST_F(AdMonitorWindow, ACountOutsideOneToThirtyPutsThePreviousCountBackAndTheCountIsRemembered) {
  CADConDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    const auto& averager = static_cast<CADConDlg&>(d).Averager();
    TypeText(d, CADConDlg::kCount, "5");
    EXPECT_EQ(averager.Count(), 5);
    for (const char* typed : {"31", "0", ""}) {
      TypeText(d, CADConDlg::kCount, typed);
      EXPECT_EQ(d.GetText(CADConDlg::kCount), "5") << '"' << typed << '"';
      EXPECT_EQ(averager.Count(), 5);
    }
    TypeText(d, CADConDlg::kCount, "30");
    EXPECT_EQ(averager.Count(), 30);
    TypeText(d, CADConDlg::kCount, "7");
    Click(d, CADConDlg::kClose);
  });
  // The count is saved when the window closes, and the next window opens with it.
  EXPECT_EQ(Setting("AD Converter Moniter", "Chata Count"), "7");

  CADConDlg again(Scanner());
  RunModal(again, [&](kit::Dialog& d) {
    EXPECT_EQ(d.GetText(CADConDlg::kCount), "7");
    Click(d, CADConDlg::kClose);
  });
}

// Each click of "DFD Adj" switches the scanner's mode and the check box together. When the switch
// command fails, the window's flag, the scanner and the check all stay on. Closing still turns the
// mode off.
TEST_F(AdMonitorWindow, DfdAdjSwitchesTheModeKeepsItOnAFailureAndClosingSwitchesItOff) {
  CADConDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    auto& monitor = static_cast<CADConDlg&>(d);
    Click(d, CADConDlg::kDfdAdjust);
    EXPECT_TRUE(monitor.IsDfdAdjustMode());
    EXPECT_TRUE(Mechanics().dfdAdjustMode);
    EXPECT_EQ(d.GetCheck(CADConDlg::kDfdAdjust), 1);

    Device().FailNextCommand(sim::sense::kHardwareError, sim::CommandMatch{0xFF, 0xC9});
    Click(d, CADConDlg::kDfdAdjust);
    EXPECT_TRUE(monitor.IsDfdAdjustMode()) << "a failed switch keeps the state";
    EXPECT_TRUE(Mechanics().dfdAdjustMode);
    EXPECT_EQ(d.GetCheck(CADConDlg::kDfdAdjust), 1);
    Click(d, CADConDlg::kClose);
  });
  EXPECT_FALSE(Mechanics().dfdAdjustMode) << "closing leaves the scanner out of the mode";
}

}  // namespace
