/*
 * Runs the analog front-end calibration sequence and logs each result. AdjustLampAnapro sets
 * scanningSide to 1 for its duration, restored by RestoreOnExit. It clears the active gains,
 * offsets and LED values, then runs the steps of a fixed table in order, stopping at the first
 * that returns 0. PrintAdjustResult dumps the active record after each step that succeeds.
 */
#include "adjust/LampAdjustment.h"

#include <algorithm>

#include "adjust/AdjustSetup.h"
#include "adjust/LightAdjustment.h"
#include "adjust/ModelAdjustment.h"
#include "base/Log.h"
#include "scanner/CScanner.h"

void PrintAdjustResult(const CScanner& scanner, const char* name) {
  const char* shown = name != nullptr ? name : "???";
  const auto& gains = scanner.gain[kRecordActive];
  const auto& offsets = scanner.offset[kRecordActive];
  const auto& front = scanner.activeLeds[kFront];
  const auto& back = scanner.activeLeds[kBack];
  LogPrint("\t%s result------------------->\n", shown);
  LogPrint("\t\tGain Front : %d, Back %d\n", gains[kChannel0], gains[kChannel1]);
  LogPrint("\t\tOffset Front : %d, Back %d\n", offsets[kChannel0], offsets[kChannel1]);
  LogPrint("\t\tLED Front : (%d, %d, %d), Back : (%d, %d, %d)\n", front[kLedRed], front[kLedGreen], front[kLedBlue],
           back[kLedRed], back[kLedGreen], back[kLedBlue]);
  LogPrint("\t%s result <-------------------\n", shown);
}

int AdjustLampAnapro(CScanner& scanner) {
  LogPrint("AdjustLampAnapro       (Mode : %s   %dDPI)\n", scanner.samplesPerPixel == 3 ? "Color" : "Gray",
           scanner.xResolution);
  const RestoreOnExit scanningSide(scanner.scanningSide);
  scanner.scanningSide = 1;
  scanner.gain[kRecordActive].fill(0);
  scanner.offset[kRecordActive].fill(0);
  for (tagLEDGROUP& group : scanner.activeLeds) {
    // Zeroes the first kLedOppositeBlue + 1 entries of each group; any entries after those keep
    // their values.
    std::fill_n(group.begin(), kLedOppositeBlue + 1, std::uint16_t{0});
  }

  struct Step {
    int (*run)(CScanner&);
    const char* name;
  };
  // The offset step runs both first and last, so the final offset is measured with the light and
  // gain results already in place.
  static constexpr Step kSteps[] = {{OffsetAdjustment, "OffsetAdjustment"},
                                    {LightAdjustment, "LightAdjustment"},
                                    {GainAdjustment, "GainAdjustment"},
                                    {OffsetAdjustment, "OffsetAdjustment"}};
  for (const Step& step : kSteps) {
    // On failure the function returns at once; the guard still restores the scanning side, and the
    // results of earlier steps stay in the scanner.
    if (step.run(scanner) == 0) {
      return 0;
    }
    PrintAdjustResult(scanner, step.name);
  }
  return 1;
}
