#include <gtest/gtest.h>

#include <string>

#include "AdjustBench.h"
#include "adjust/AdjustSetup.h"
#include "adjust/AdjustmentCheck.h"
#include "adjust/BitAdjustment.h"
#include "adjust/OffsetGainAdjustment.h"
#include "adjust/SensorAdjustment.h"
#include "adjust/SensorConnection.h"
#include "scanner/Capture.h"

namespace {

using adjusttest::AdjustBench;
using adjusttest::ErrorTextOf;

constexpr const char* kBackConnectError =
    "Back Image sensor connect check error.\n Please check connector and sensor glass.";
constexpr const char* kFrontConnectError =
    "Front Image sensor connect check error.\n Please check connector and sensor glass.";

struct ConnectionCase {
  const char* what;
  sim::Faults faults;
  const char* error;  // "" for a pass
};

sim::Faults DeadLed(int side, int colour) {
  sim::Faults faults;
  faults.deadLed[static_cast<std::size_t>(side)][static_cast<std::size_t>(colour)] = true;
  return faults;
}

sim::Faults Disconnected(bool front, bool back) {
  sim::Faults faults;
  faults.sensorDisconnected = {front, back};
  return faults;
}

sim::Faults Covered(bool front, bool back) {
  sim::Faults faults;
  faults.glassCovered = {front, back};
  return faults;
}

class ConnectionCheckTest : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(ConnectionCheckTest, NamesTheSideThatFailsAndLeavesTheSettingsAsTheyWere) {
  const ConnectionCase& c = GetParam();
  AdjustBench bench(600, false);
  CScannerLumo& scanner = bench.Scanner();
  scanner.rgbValue = 32;  // checked in line order all the same
  const tagSETTING before = scanner.Record();
  bench.Device().SetImagingFaults(c.faults);

  EXPECT_EQ(ErrorTextOf([&] { CheckSensorConnection(scanner); }), c.error);
  EXPECT_TRUE(scanner.Record() == before);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ConnectionCheckTest,
    ::testing::Values(ConnectionCase{"good", {}, ""},
                      ConnectionCase{"back green dead", DeadLed(1, 1), kBackConnectError},
                      ConnectionCase{"back blue dead", DeadLed(1, 2), kBackConnectError},
                      ConnectionCase{"front red dead", DeadLed(0, 0), kFrontConnectError},
                      ConnectionCase{"front disconnected", Disconnected(true, false), kFrontConnectError},
                      ConnectionCase{"back disconnected", Disconnected(false, true), kBackConnectError},
                      ConnectionCase{"both disconnected: back first", Disconnected(true, true), kBackConnectError},
                      ConnectionCase{"front glass covered", Covered(true, false), kFrontConnectError}),
    [](const auto& test) {
      std::string name;
      for (const char c : std::string(test.param.what)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return name;
    });

TEST(ConnectionCheckLimitTest, ALevelEqualToTheLimitPassesAndOneAboveFails) {
  AdjustBench bench(300, false);
  CScannerLumo& scanner = bench.Scanner();
  // Find the back level: the highest limit that still passes.
  int low = 0;
  int high = 4096;
  while (high - low > 1) {
    const int middle = (low + high) / 2;
    bench.SetProfile("ConnectCheckLevelMinFeeder", middle);
    (ErrorTextOf([&] { CheckSensorConnection(scanner); }).empty() ? low : high) = middle;
  }
  bench.SetProfile("ConnectCheckLevelMinFeeder", low);
  EXPECT_EQ(ErrorTextOf([&] { CheckSensorConnection(scanner); }), "");
  bench.SetProfile("ConnectCheckLevelMinFeeder", low + 1);
  EXPECT_NE(ErrorTextOf([&] { CheckSensorConnection(scanner); }), "");
  EXPECT_GT(low, 1200) << "a good scanner is well above the default limit";
}

TEST(ConnectionCheckErrorTest, ACommandErrorRestoresTheSettings) {
  AdjustBench bench(600, true);
  CScannerLumo& scanner = bench.Scanner();
  const tagSETTING before = scanner.Record();
  bench.Device().FailNextCommand(sim::sense::kHardwareError, sim::CommandMatch{0x1B, std::nullopt});
  EXPECT_THROW(CheckSensorConnection(scanner), CCmdError);
  EXPECT_TRUE(scanner.Record() == before);
}

TEST(SensorAdjustmentFaultTest, ADisconnectedSensorEndsWithAdjustmentFailed) {
  for (const bool front : {true, false}) {
    AdjustBench bench(300, false);
    bench.Device().SetImagingFaults(Disconnected(front, !front));
    EXPECT_EQ(ErrorTextOf([&] { SensorAdjustment(bench.Scanner()); }), "Adjustment failed.") << front;
  }
}

// With the front end following the adjustments, a fault still ends the
// sequence with the text of the step that finds it.
struct SequenceFaultCase {
  const char* what;
  bool colour;
  sim::Faults faults;
  const char* error;  // "" when no check of the sequence fails
  int sideOutOfBand;  // then the side the level check finds: 0 front, 1 back
};

TEST(SensorAdjustmentFaultTest, EachImagingFaultEndsWithItsText) {
  const SequenceFaultCase cases[] = {
      {"front disconnected, gray", false, Disconnected(true, false), "Adjustment failed.", -1},
      {"back disconnected, colour", true, Disconnected(false, true), "Adjustment failed.", -1},
      // A dead colour takes the side's saturation level, and with it every
      // LED target of the side, down to its dark level.
      {"front red LED dead, colour", true, DeadLed(0, 0), "White Level Error - Front", -1},
      {"back blue LED dead, colour", true, DeadLed(1, 2), "White Level Error - Back", -1},
      // A covered glass still lets a little light back: the LEDs and the
      // gain run up, and the white stays far below the gain loop's target.
      {"front glass covered, colour", true, Covered(true, false), "", 0},
      {"back glass covered, gray", false, Covered(false, true), "", 1},
      // In gray a dead green leaves the other colours' saturation: the green
      // LEDs run up to their limit, the gain to 255, and the white of red
      // alone stays far below the target.
      {"front green LED dead, gray", false, DeadLed(0, 1), "", 0},
  };
  for (const SequenceFaultCase& c : cases) {
    AdjustBench bench(600, c.colour);
    bench.Device().SetImagingFaults(c.faults);
    EXPECT_EQ(ErrorTextOf([&] { SensorAdjustment(bench.Scanner()); }), c.error) << c.what;
    if (c.sideOutOfBand >= 0) {
      const AdjustmentCheck check = CheckSensorAdjustment(bench.Scanner());
      const SideCheck& side = c.sideOutOfBand == 0 ? check.front : check.back;
      EXPECT_LT(side.level, side.low) << c.what << ": " << DescribeSideCheck(side);
    }
  }
}

// A sensor whose dark signal is far too high: the offsets cannot pull it
// down, and the gain loop brings the white, most of it dark level, to its
// target. No check of the sequence fails; the level check finds the
// dark-corrected white far below its band.
TEST(SensorAdjustmentFaultTest, ADarkLevelFarTooHighLeavesTheSideOutsideItsBand) {
  for (const int side : {0, 1}) {
    AdjustBench bench(300, false);
    sim::Faults faults;
    faults.darkExcess[static_cast<std::size_t>(side)] = 2000.0F;
    bench.Device().SetImagingFaults(faults);
    ASSERT_EQ(ErrorTextOf([&] { SensorAdjustment(bench.Scanner()); }), "") << "side " << side;
    const AdjustmentCheck check = CheckSensorAdjustment(bench.Scanner());
    const SideCheck& faulty = side == 0 ? check.front : check.back;
    EXPECT_FALSE(faulty.InBand()) << DescribeSideCheck(faulty);
    EXPECT_LT(faulty.level, faulty.low) << DescribeSideCheck(faulty);
    EXPECT_NE(DescribeSideCheck(faulty).find("offset 255"), std::string::npos) << DescribeSideCheck(faulty);
  }
}

TEST(SensorAdjustmentFaultTest, ABlackLevelAboveTheLimitNamesTheSide) {
  AdjustBench bench(300, false);
  bench.SetProfile("BlackDataLevelCheckMax", 50);  // the sensors' dark level is about 80
  EXPECT_EQ(ErrorTextOf([&] { SensorAdjustment(bench.Scanner()); }), "Black Level Error - Front");

  bench.SetProfile("IgnorePixelsFront", 2552);  // the whole front line skipped
  EXPECT_EQ(ErrorTextOf([&] { BitAdjustment(bench.Scanner()); }), "Black Level Error - Back");

  bench.SetProfile("BlackDataLevelCheck", 0);
  EXPECT_EQ(ErrorTextOf([&] { SensorAdjustment(bench.Scanner()); }), "") << "the black check switched off";
}

TEST(SensorAdjustmentFaultTest, AWhiteLevelBelowTheLimitNamesTheSide) {
  AdjustBench bench(300, true);
  CScannerLumo& scanner = bench.Scanner();
  SensorAdjustment(scanner);
  bench.Device().SetImagingFaults(Covered(false, true));
  EXPECT_EQ(ErrorTextOf([&] { BitAdjustment(scanner); }), "White Level Error - Back");
  bench.Device().SetImagingFaults(Covered(true, true));
  EXPECT_EQ(ErrorTextOf([&] { BitAdjustment(scanner); }), "White Level Error - Front");
}

TEST(GainLoopTest, AFrontEndThatDoesNotFollowTheGainEndsWithAdjustmentFailed) {
  // The loop sets the gain channels; the front end here keeps its sensor-part
  // gains at 255, so a white level between the target (3685) and saturation
  // never moves and the gain would fall without end.
  AdjustBench bench(600, false);
  CScannerLumo& scanner = bench.Scanner();
  PrepareAdjustRead(scanner, kReadModeWhite);
  scanner.gain[kRecordActive].fill(255);
  scanner.offset[kRecordActive].fill(0);
  // Light the green LEDs until the front's white level lies well inside
  // that band.
  std::uint32_t level = 0;
  for (std::uint16_t led = 300; led <= 700 && (level < 3800 || level > 3980); led += 5) {
    scanner.activeLeds = {};
    scanner.activeLeds[kFront][kLedGreen] = led;
    scanner.activeLeds[kBack][kLedGreen] = led;
    CSumBuf line;
    CaptureLines(scanner, line, 1, 0);
    CSumBuf front;
    CSumBuf back;
    line.SplitHalves(front, back);
    level = front.GetMax();
  }
  ASSERT_GT(level, 3800u);
  ASSERT_LT(level, 3980u);

  EXPECT_EQ(ErrorTextOf([&] { GainAdjustmentLoop(scanner, 35, 255); }), "Adjustment failed.");
}

TEST(OffsetAdjustmentTest, ADarkLevelBelowTheMinimumFails) {
  AdjustBench bench(300, false);
  CScannerLumo& scanner = bench.Scanner();
  PrepareAdjustRead(scanner, kReadModeDark);
  // About 80 dark, 39 at the measuring offset: within 10..200 keeps it.
  EXPECT_EQ(ErrorTextOf([&] { OffsetAdjustmentSinglePass(scanner, 10); }), "");
  EXPECT_EQ(scanner.offset[kRecordActive][kChannel0], 10);
  EXPECT_EQ(scanner.offset[kRecordActive][kChannel1], 10);
  EXPECT_EQ(scanner.offset[kRecordActive][kChannel2], 0) << "a channel not in use";

  // Above the maximum: the offset comes from the formula.
  bench.SetProfile("Offset ADJ Max Data", 30);
  const DarkMinima minima = OffsetAdjustmentSinglePass(scanner, 10);
  EXPECT_EQ(scanner.offset[kRecordActive][kChannel0], (335 - scanner.gain[kRecordActive][kChannel0]) *
                                                          (static_cast<int>(minima[kChannel0]) - 10) * 2000 / 2743650);

  bench.SetProfile("Offset ADJ Min Data", 500);
  EXPECT_EQ(ErrorTextOf([&] { OffsetAdjustmentSinglePass(scanner, 10); }), "Adjustment failed.");
}

}  // namespace
