/*
 * Calibrates LED values row by row against the sensor's saturation level. AdjustLed prepares a
 * white read with gain 1 and zero offsets, runs the offset adjustment, and measures the dark
 * minimum and the saturation minimum. It derives row targets through LedAdjustmentTargets and a
 * CLEDAdjustment table. Then, from the last row down, it resets the lights, searches the row with
 * SearchLed and copies non-zero active LED values into the stored groups. SearchLed alternates
 * between writing values and capturing both sides: a first estimate, then iterative steps until
 * both sides are done or 32 passes have run.
 */
#include "adjust/LedAdjustment.h"

#include <algorithm>
#include <array>

#include "adjust/AdjustFormulas.h"
#include "adjust/AdjustSetup.h"
#include "adjust/CLEDAdjustment.h"
#include "adjust/OffsetGainAdjustment.h"
#include "base/Localisation.h"
#include "base/Log.h"
#include "scanner/CScanner.h"
#include "scanner/Capture.h"

namespace {

constexpr std::int32_t kCompositionColour = 5;
constexpr std::int32_t kCompositionGray = 2;
constexpr int kSearchPassLimit = 32;
constexpr int kDefaultStep = 16;

// Captures one summed line and splits it into front and back using the current colour mode;
// defineWindows is passed on unchanged.
SideLines CaptureSides(CScanner& scanner, int defineWindows) {
  CSumBuf line;
  CaptureLines(scanner, line, defineWindows, 0);
  return SplitSides(line, IsColour(scanner));
}

// Copies every non-zero value of both light groups into the stored groups.
void StoreNonZeroLeds(CScanner& scanner) {
  for (std::size_t side = 0; side < kSideCount; ++side) {
    for (std::size_t value = kLedRed; value <= kLedOppositeBlue; ++value) {
      // A zero in an active group never overwrites a stored value, so a stored value stays until a
      // later non-zero value replaces it.
      if (scanner.activeLeds[side][value] != 0) {
        scanner.storedLeds[side][value] = scanner.activeLeds[side][value];
      }
    }
  }
}

}  // namespace

void ResetLights(CScanner& scanner) {
  SetAllLeds(scanner, 0);
  scanner.SetScanParameter(kSettingDropOutPair, 0);
  scanner.SetScanParameter(kSettingEmphasisPair, 0);
}

SidePair MeasureSaturation(CScanner& scanner) {
  SetAllLeds(scanner, kMaxLedValue);
  const SideLines sides = CaptureSides(scanner, 1);
  // Takes the smallest value of each side's line with every LED at maximum.
  const SidePair saturation{sides.front.GetMin(), sides.back.GetMin()};
  LogPrint("Sensor Saturate Level Front = %d\n", static_cast<int>(saturation.front));
  LogPrint("Sensor Saturate Level Back = %d\n", static_cast<int>(saturation.back));
  // The LEDs are switched off again so later measurements do not start lit.
  SetAllLeds(scanner, 0);
  return saturation;
}

SidePair MeasureDarkMinimum(CScanner& scanner, std::int32_t frontOffset, std::int32_t backOffset) {
  scanner.SetScanParameter(kSettingOffsetChannel0, frontOffset);
  scanner.SetScanParameter(kSettingOffsetChannel1, backOffset);
  const SideLines sides = CaptureSides(scanner, 1);
  return {sides.front.GetMin(), sides.back.GetMin()};
}

void SearchLed(CScanner& scanner, const SidePair& dark, std::int32_t frontTarget, std::int32_t backTarget,
               std::int32_t frontId, std::int32_t backId) {
  const bool colour = scanner.samplesPerPixel == 3;
  const std::int32_t startFront =
      colour ? ProfileInt("SensorColorStartLevelFront", 200) : ProfileInt("SensorGrayStartLevelFront", 200);
  const std::int32_t startBack =
      colour ? ProfileInt("SensorColorStartLevelBack", 200) : ProfileInt("SensorGrayStartLevelBack", 200);
  const std::int32_t targetRange = ProfileInt("SensorTargetRange", 3);
  std::int32_t step = ProfileInt("LED ADJ STEP", 64);
  // A non-positive profile step falls back to 16; a missing entry gives 64.
  if (step < 1) {
    step = kDefaultStep;
  }

  struct Search {
    LedSearchSide state;
    std::int32_t start;
    std::int64_t dark;
    std::int32_t target;
    std::int32_t id;
  };
  // Each side starts at its start level with the common step, not yet done. Both sides are written
  // and captured together in every pass.
  std::array<Search, 2> sides{{{{startFront, step, false}, startFront, dark.front, frontTarget, frontId},
                               {{startBack, step, false}, startBack, dark.back, backTarget, backId}}};

  for (int pass = 1; pass <= kSearchPassLimit; ++pass) {
    for (const Search& side : sides) {
      scanner.SetScanParameter(side.id, side.state.value);
    }
    // Only the first pass captures with defineWindows 0; later passes use 1.
    const SideLines lines = CaptureSides(scanner, pass == 1 ? 0 : 1);
    const std::array<const CSumBuf*, 2> measured{&lines.front, &lines.back};
    for (std::size_t s = 0; s < sides.size(); ++s) {
      Search& side = sides[s];
      if (side.state.done) {
        continue;
      }
      // Compares the brightest value of the side's line with the target.
      const std::int64_t level = measured[s]->GetMax();
      if (pass == 1) {
        // The first pass only estimates from the response to the start value. It never marks a
        // side done, so the loop cannot end before pass 2.
        side.state.value = LedFirstEstimate(side.start, side.target, level, side.dark);
      } else {
        LedSearchStep(side.state, level, side.dark, side.target, targetRange);
      }
    }
    // Both sides must be done. A finished side is still written each pass with its final value but
    // is not stepped again.
    if (pass > 1 && sides[0].state.done && sides[1].state.done) {
      break;
    }
  }
  // The last values computed are the result, measured or not.
  for (const Search& side : sides) {
    // Values computed in the final pass were never written inside the loop; these writes apply
    // them.
    scanner.SetScanParameter(side.id, side.state.value);
  }
}

LedTargets LedAdjustmentTargets(std::int32_t composition, std::int32_t planes, const SidePair& saturation) {
  const auto target = [](int rate, std::uint32_t level, double divisor) {
    // The target is rate percent of half the saturation level, divided by divisor and truncated.
    // Rate 80, level 3000 and divisor 3 give 80 · 3000 / 100 · 0.5 / 3 = 400.
    return static_cast<std::int32_t>(rate * static_cast<double>(level) / 100.0 * 0.5 / divisor);
  };
  if (composition == kCompositionColour) {
    return {target(ProfileInt("SensorSaturateRateColorFront", 100), saturation.front, 1.0),
            target(ProfileInt("SensorSaturateRateColorBack", 100), saturation.back, 1.0)};
  }
  if (composition == kCompositionGray) {
    return {target(ProfileInt("SensorSaturateRateGrayFront", 80), saturation.front, 3.0),
            target(ProfileInt("SensorSaturateRateGrayBack", 80), saturation.back, 3.0)};
  }
  return {planes, planes};
}

void AdjustLed(CScanner& scanner) {
  if (IsPixelOrder(scanner)) {
    return;
  }
  PrepareAdjustRead(scanner, kReadModeWhite);
  const std::uint16_t planes = scanner.samplesPerPixel;
  const std::int32_t composition = scanner.composition;

  // All three channels get zero offset and gain 1, with every light off, before the profile gains
  // are applied.
  scanner.SetScanParameter(kSettingOffsetChannel0, 0);
  scanner.SetScanParameter(kSettingGainChannel0, 1);
  scanner.SetScanParameter(kSettingOffsetChannel1, 0);
  scanner.SetScanParameter(kSettingGainChannel1, 1);
  scanner.SetScanParameter(kSettingOffsetChannel2, 0);
  scanner.SetScanParameter(kSettingGainChannel2, 1);
  SetAllLeds(scanner, 0);
  scanner.SetScanParameter(kSettingDropOutPair, 0);
  scanner.SetScanParameter(kSettingEmphasisPair, 0);

  // These profile gains replace the gain 1 just set; a missing entry leaves 1.
  scanner.SetScanParameter(kSettingGainChannel0, ProfileInt("FrontFBRedDefaultGain", 1));
  scanner.SetScanParameter(kSettingGainChannel1, ProfileInt("BackFBBlueGrayEvenDefaultGain", 1));
  scanner.SetScanParameter(kSettingGainChannel2, ProfileInt("FBGreenGrayOddDefaultGain", 1));

  AdjustOffset(scanner);
  // The offset adjustment reads dark; the LED measurements need the white
  // read of this adjustment again (with every LED off it reads dark too).
  PrepareAdjustRead(scanner, kReadModeWhite);

  // Uses the offsets left in the active record by AdjustOffset. The measurement is taken before
  // this function raises any LED.
  const SidePair dark =
      MeasureDarkMinimum(scanner, scanner.offset[kRecordActive][kChannel0], scanner.offset[kRecordActive][kChannel1]);

  scanner.ShowStatus(LocText("LED Adjustment..."));

  const SidePair saturation = MeasureSaturation(scanner);
  LogPrint("Resolution = %d\r\n", scanner.xResolution);
  LogPrint("SaturateLevel : Front = %d, Back = %d\n", static_cast<int>(saturation.front),
           static_cast<int>(saturation.back));

  const LedTargets targets = LedAdjustmentTargets(composition, planes, saturation);
  const bool gray = composition == kCompositionGray;
  // For gray, rows 0 and 3 get a third of the gray target, which is already divided by 3. With
  // saturation 3000 and rate 80, rows 0 and 3 get 133, rows 1 and 4 get 400, and rows 2 and 5 get
  // 1.
  const std::int32_t divisor = gray ? 3 : 1;
  CLEDAdjustment table;
  for (const int row : {0, 3}) {
    table.SetTargets(row, targets.front / divisor, targets.back / divisor);
  }
  for (const int row : {1, 4}) {
    table.SetTargets(row, targets.front, targets.back);
  }
  for (const int row : {2, 5}) {
    table.SetTargets(row, gray ? 1 : targets.front, gray ? 1 : targets.back);
  }
  // Writes back the plane count and composition read at the start of the function.
  scanner.samplesPerPixel = planes;
  scanner.composition = composition;

  // Rows are searched from kRowCount - 1 down to 0. Each search starts with every LED at 0 and
  // writes only the row's front and back IDs.
  for (int row = CLEDAdjustment::kRowCount - 1; row >= 0; --row) {
    ResetLights(scanner);
    SearchLed(scanner, dark, table.GetFrontTarget(row), table.GetBackTarget(row), table.GetFrontId(row),
              table.GetBackId(row));
    StoreNonZeroLeds(scanner);
  }
}
