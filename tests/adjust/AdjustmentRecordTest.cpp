// What the adjustment report records beside a run: lines per side and
// colour, the scanner's settings left as they were by the extra reads, and
// checks that name the colour a dead LED leaves dark.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "AdjustBench.h"
#include "adjust/AdjustmentRecord.h"
#include "adjust/SensorAdjustment.h"

namespace {

using adjusttest::AdjustBench;
using adjusttest::ErrorTextOf;

// Walks record.checks in order and returns the first check whose item text matches exactly, or
// nullptr when none does; the pointer stays valid only while record.checks is left unchanged.
const RecordedCheck* CheckNamed(const AdjustmentRecord& record, const std::string& item) {
  const auto found = std::find_if(record.checks.begin(), record.checks.end(),
                                  [&](const RecordedCheck& check) { return check.item == item; });
  return found == record.checks.end() ? nullptr : &*found;
}

TEST(AdjustmentRecord, ReferenceLinesComePerSideAndColourAndLeaveTheSettingsAsTheyWere) {
  struct Case {
    bool colour;
    std::size_t lines;
  };
  // A colour run yields 2 sides x 3 colours = 6 lines of each kind; a gray run yields one line per
  // side, so 2.
  for (const Case c : {Case{true, 6}, Case{false, 2}}) {
    AdjustBench bench(300, c.colour);
    CScannerLumo& scanner = bench.Scanner();
    // The stored LED and the gain are set to non-default values before the snapshot, so a capture
    // that resets them would fail the comparison below.
    scanner.storedLeds[kFront][kLedRed] = 900;
    scanner.gain[kRecordAdjusted][kChannel0] = 80;
    const tagSETTING before = scanner.Record();
    const ReferenceLines lines = CaptureReferenceLines(scanner, false);
    EXPECT_TRUE(scanner.Record() == before) << "colour " << c.colour;
    ASSERT_EQ(lines.dark.size(), c.lines);
    ASSERT_EQ(lines.white.size(), c.lines);
    for (std::size_t i = 0; i < c.lines; ++i) {
      EXPECT_EQ(lines.white[i].values.size(), 2552u) << "300 dpi side-plane without dummy pixels";
      // The first half of the lines is side 0 and the second half side 1: with 6 lines, i = 0..2
      // gives 0 and i = 3..5 gives 1; with 2 lines, i / 1 gives 0 and then 1.
      EXPECT_EQ(lines.white[i].side, static_cast<int>(i / (c.lines / 2)));
      EXPECT_EQ(lines.white[i].colour, c.colour ? static_cast<int>(i % 3) : -1);
    }
  }
}

TEST(AdjustmentRecord, ACommandErrorDuringTheReadsRestoresTheSettings) {
  AdjustBench bench(300, true);
  CScannerLumo& scanner = bench.Scanner();
  const tagSETTING before = scanner.Record();
  // The next command matching this pattern fails with a hardware error, which stops the capture
  // partway through its reads.
  bench.Device().FailNextCommand(sim::sense::kHardwareError, *sim::CommandMatch::Parse("28"));
  // ErrorTextOf gives non-empty text only when the call throws, so this confirms the failure
  // reached the caller.
  EXPECT_FALSE(ErrorTextOf([&] { CaptureReferenceLines(scanner, false); }).empty());
  EXPECT_TRUE(scanner.Record() == before);
}

TEST(AdjustmentRecord, ADeadLedFailsTheRunAndItsColoursCheck) {
  AdjustBench bench(300, true);
  CScannerLumo& scanner = bench.Scanner();
  sim::Faults faults;
  // Only the back side's green LED is dead, so the front side and the other back colours act as
  // lit controls.
  faults.deadLed[kBack][kLedGreen] = true;
  bench.Device().SetImagingFaults(faults);
  AdjustmentRecord record;
  record.operation = "adjust sensors";
  // BeginAdjustmentRecord runs before the adjustment and FinishAdjustmentRecord after it, so
  // before and after hold lines from both ends of the run even when the run fails.
  BeginAdjustmentRecord(scanner, record);
  record.error = ErrorTextOf([&] { SensorAdjustment(scanner); });
  EXPECT_EQ(record.error, "White Level Error - Back");
  FinishAdjustmentRecord(scanner, record, std::nullopt);

  EXPECT_EQ(record.dpi, 300);
  EXPECT_TRUE(record.colour);
  EXPECT_EQ(record.before.white.size(), 6u);
  EXPECT_EQ(record.after.white.size(), 6u);
  EXPECT_EQ(record.coefficients.size(), 6u) << "computed from the lines after a failed run";
  EXPECT_EQ(record.sides[kBack].leds.size(), 3u);
  EXPECT_EQ(record.sides[kBack].leds[kLedGreen], 8191) << "the LED search ends at its limit";
  // The same colour is checked on both sides; only the back one fails, which ties the failure to
  // the dead LED's side and colour.
  const RecordedCheck* dead = CheckNamed(record, "white back green (dark-corrected)");
  ASSERT_NE(dead, nullptr);
  EXPECT_FALSE(dead->pass);
  const RecordedCheck* lit = CheckNamed(record, "white front green (dark-corrected)");
  ASSERT_NE(lit, nullptr);
  EXPECT_TRUE(lit->pass) << lit->value;
  // A single failed check or the recorded error is enough to make the whole record fail.
  EXPECT_FALSE(record.Passed());
  ASSERT_FALSE(record.whiteBands[kFront].empty());
  // Each white band must span a range: its low bound lies strictly below its high bound.
  EXPECT_LT(record.whiteBands[kFront][0].low, record.whiteBands[kFront][0].high);
}

}  // namespace
