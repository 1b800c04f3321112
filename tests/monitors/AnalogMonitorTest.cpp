// The analog monitor and its USS page: bars, hexadecimal fields and lamps
// from the ultrasonic data block, the worker that reads it, and a clean end.
#include <vector>

#include "kit/Bitmaps.h"
#include "monitors/CAnalogDlg.h"
#include "monitors/CAnalogUSSExDlg.h"
#include "windows/DiagnosticsBench.h"

namespace {

using kit::testing::Click;
using kit::testing::RunModal;
using kit::testing::WaitUntil;
using Page = CAnalogUSSExDlg;

// Builds a full-size block of zeros with only the four bytes the page shows set.
std::vector<std::uint8_t> Block(std::uint8_t sonic, std::uint8_t noise, std::uint8_t paper, std::uint8_t flags) {
  std::vector<std::uint8_t> data(Page::kDataSize, 0);
  data[Page::kSonicByte] = sonic;
  data[Page::kNoiseByte] = noise;
  data[Page::kPaperSonicByte] = paper;
  data[Page::kFlagsByte] = flags;
  return data;
}

// A page hosted the way the analog monitor hosts it.
class UssPage : public ::testing::Test {
 protected:
  // The page is made a child of a 600 by 400 host, as the analog monitor does. TearDown destroys
  // the page before the host member goes.
  void SetUp() override {
    host_.resize(600, 400);
    page_.CreateAsChild(&host_, {0, 0});
  }
  void TearDown() override { page_.Destroy(); }

  QWidget host_;
  Page page_;
};

TEST_F(UssPage, LampsFollowTheirBitsOfByte42) {
  struct Case {
    std::uint8_t flags;
    bool detect;
    bool byLevel;
    bool detectPaper;
  };
  // 84h lights Detect and Detect Paper, 08h lights only By Level, and FFh lights all three. The
  // bits of 73h, which lie outside 8Ch, light nothing.
  const Case cases[] = {
      {0x84, true, false, true}, {0x08, false, true, false},  {0x00, false, false, false},
      {0xFF, true, true, true},  {0x73, false, false, false},
  };
  const auto lamp = [](bool on) { return on ? kit::kBitmapLampOn : kit::kBitmapLampOff; };
  for (const Case& c : cases) {
    page_.OnAnalogData(Block(1, 2, 3, c.flags));
    EXPECT_EQ(page_.LampBitmap(Page::kDetectLamp), lamp(c.detect)) << int{c.flags};
    EXPECT_EQ(page_.LampBitmap(Page::kByLevelLamp), lamp(c.byLevel)) << int{c.flags};
    EXPECT_EQ(page_.LampBitmap(Page::kDetectPaperLamp), lamp(c.detectPaper)) << int{c.flags};
    // The First Phase lamp shows the unused bitmap whatever the flags are.
    EXPECT_EQ(page_.LampBitmap(Page::kFirstPhaseLamp), kit::kBitmapLampUnused);
  }
}

// Each bar takes the raw byte as its position, and each field shows it as two hexadecimal digits,
// so 0Ch appears as "0C".
TEST_F(UssPage, BarsAndFieldsShowBytes7_8And10AndAShortBlockIsIgnored) {
  page_.OnAnalogData(Block(0xA5, 0x0C, 0xFF, 0));
  EXPECT_EQ(page_.GetProgressPos(Page::kSonicBar), 0xA5);
  EXPECT_EQ(page_.GetText(Page::kSonicField), "A5");
  EXPECT_EQ(page_.GetProgressPos(Page::kNoiseBar), 0x0C);
  EXPECT_EQ(page_.GetText(Page::kNoiseField), "0C");
  EXPECT_EQ(page_.GetProgressPos(Page::kPaperSonicBar), 0xFF);
  EXPECT_EQ(page_.GetText(Page::kPaperSonicField), "FF");
  EXPECT_TRUE(page_.IsEnabled(Page::kSonicBar)) << "the By Level group is enabled when the page opens";
  // The By Phase group is hidden.
  EXPECT_FALSE(page_.IsShown(Page::kByPhase));

  // A 127-byte block and an empty block are both ignored. The fields keep "A5" and "0C", and
  // Detect stays off even though 84h would light it.
  std::vector<std::uint8_t> shortBlock = Block(0x11, 0x22, 0x33, 0x84);
  shortBlock.resize(127);
  page_.OnAnalogData(shortBlock);
  EXPECT_EQ(page_.GetText(Page::kSonicField), "A5");
  EXPECT_EQ(page_.LampBitmap(Page::kDetectLamp), kit::kBitmapLampOff);
  page_.OnAnalogData({});
  EXPECT_EQ(page_.GetText(Page::kNoiseField), "0C");
}

class AnalogMonitorWindow : public diagtest::DiagnosticsWindow {};

// The window's worker reads the ultrasonic data on its own. The test waits for the first field
// text, then uses it as the level with no sheet in the path.
TEST_F(AnalogMonitorWindow, TheWorkerFeedsTheUssPageAndIsJoinedAtClosing) {
  CAnalogDlg window(Scanner());
  RunModal(window, [&](kit::Dialog& d) {
    auto& monitor = static_cast<CAnalogDlg&>(d);
    EXPECT_EQ(d.GetCaption(), "Analog");
    EXPECT_EQ(d.GetCount(CAnalogDlg::kPageList), 1);
    EXPECT_EQ(d.GetText(CAnalogDlg::kPageList), "USS");
    EXPECT_EQ(monitor.ShownPage(), 0);
    EXPECT_TRUE(monitor.UssPage().isVisible());
    ASSERT_TRUE(WaitUntil([&] { return !monitor.UssPage().GetText(Page::kSonicField).empty(); }));
    const std::string empty = monitor.UssPage().GetText(Page::kSonicField);

    // A sheet between the transducers lowers the level and lights "Detect Paper".
    EXPECT_EQ(monitor.UssPage().LampBitmap(Page::kDetectPaperLamp), kit::kBitmapLampOff);
    Device().PlaceSheetInPath();
    ASSERT_TRUE(WaitUntil([&] { return monitor.UssPage().LampBitmap(Page::kDetectPaperLamp) == kit::kBitmapLampOn; }));
    // Both field texts are parsed as hexadecimal, so the level with a sheet must be below the
    // empty reading.
    EXPECT_LT(std::stoi(monitor.UssPage().GetText(Page::kSonicField), nullptr, 16), std::stoi(empty, nullptr, 16));

    // Failing readings are skipped; the worker carries on.
    Device().FailNextCommand(sim::sense::kHardwareError, sim::CommandMatch{0xFF, 0x29});
    // Readings() must pass the count taken two readings after the failed one, which shows the
    // worker went on after the failure.
    const std::uint64_t later = monitor.Readings() + 2;
    ASSERT_TRUE(WaitUntil([&] { return monitor.Readings() > later; }));
    Click(d, CAnalogDlg::kClose);
  });
}

}  // namespace
