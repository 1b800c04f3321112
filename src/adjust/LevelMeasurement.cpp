#include "adjust/LevelMeasurement.h"

#include <algorithm>

#include "adjust/AdjustFormulas.h"
#include "adjust/AdjustSetup.h"
#include "scanner/CScanner.h"
#include "scanner/Capture.h"

namespace {

constexpr int kReferenceReads = 6;

// The last of six captures (each replaces the one before).
void CaptureReference(CScanner& scanner, CSumBuf& buffer) {
  for (int i = 0; i < kReferenceReads; ++i) {
    CaptureRawLines(scanner, buffer);
  }
}

// A dropout switch keeps only the LED it names; an emphasis switch turns
// the LED it names off.
void ApplyLightSwitches(tagLEDGROUP& leds, std::uint8_t dropOut, std::uint8_t emphasis) {
  if (dropOut >= 1 && dropOut <= 3) {
    for (std::size_t colour = kLedRed; colour <= kLedBlue; ++colour) {
      if (colour != static_cast<std::size_t>(dropOut - 1)) {
        leds[colour] = 0;
      }
    }
  }
  if (emphasis >= 1 && emphasis <= 3) {
    leds[static_cast<std::size_t>(emphasis - 1)] = 0;
  }
}

}  // namespace

MeasuredLevels MeasureLevels(CScanner& scanner, LevelType type) {
  const RestoreOnExit colourMode(scanner.samplesPerPixel);
  if (type == LevelType::Saturation) {
    scanner.samplesPerPixel = 1;
  } else if (type == LevelType::ColourMax) {
    scanner.samplesPerPixel = 3;
  }

  CSumBuf dark;
  scanner.scanOption = kReadModeDark;
  CaptureReference(scanner, dark);

  scanner.scanOption = kReadModeNearWhite;
  if (type != LevelType::Current) {
    for (const std::int32_t id : {kSettingLedFrontRed, kSettingLedFrontGreen, kSettingLedFrontBlue, kSettingLedBackRed,
                                  kSettingLedBackGreen, kSettingLedBackBlue}) {
      scanner.SetScanParameter(id, kMaxLedValue);
    }
  }
  ApplyLightSwitches(scanner.activeLeds[kFront], scanner.imageSwitches[kDropOutFront],
                     scanner.imageSwitches[kEmphasisFront]);
  ApplyLightSwitches(scanner.activeLeds[kBack], scanner.imageSwitches[kDropOutBack],
                     scanner.imageSwitches[kEmphasisBack]);

  CSumBuf white;
  CaptureReference(scanner, white);
  // A pixel a little below its dark value (noise, a dark colour) is 0, not
  // a wrapped-around giant that would pass for the brightest pixel.
  white.SubtractFloored(dark);

  MeasuredLevels result;
  const bool colour = scanner.samplesPerPixel == 3;
  if (colour) {
    const std::array<SideLines, 3> planes = SplitPlaneSides(white);
    for (std::size_t c = 0; c < 3; ++c) {
      result.planeMax[kFront][c] = planes[c].front.GetMax();
      result.planeMax[kBack][c] = planes[c].back.GetMax();
    }
    result.level.front = *std::min_element(result.planeMax[kFront].begin(), result.planeMax[kFront].end());
    result.level.back = *std::min_element(result.planeMax[kBack].begin(), result.planeMax[kBack].end());
  } else {
    const SideLines sides = SplitSides(white, false);
    result.level = {sides.front.GetMax(), sides.back.GetMax()};
  }
  return result;
}
