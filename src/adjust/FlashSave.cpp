#include "adjust/FlashSave.h"

#include <algorithm>
#include <cstdint>

#include "adjust/AdjustFormulas.h"
#include "scanner/CScanner.h"

void SaveAdjustmentToFlash(CScanner& scanner) {
  scanner.gain[kRecordGray] = scanner.gain[kRecordActive];
  scanner.offset[kRecordGray] = scanner.offset[kRecordActive];
  scanner.deviceLeds = scanner.activeLeds;

  tagLIGHTADJMODE& page = scanner.LightAdjustment();
  auto& gray = page.modes[kLightGray];
  // The page holds one on-time per colour and side; the opposite LEDs light
  // the same line, so their on-time is added to it (the same light through
  // one light guide, up to the LED's limit).
  const auto folded = [&scanner](std::size_t side, std::size_t colour, std::size_t opposite) {
    const int sum = scanner.deviceLeds[side][colour] + scanner.deviceLeds[side][opposite];
    return static_cast<std::uint16_t>(std::min(sum, static_cast<int>(kMaxLedValue)));
  };
  for (auto [side, values] : {std::pair{kFront, &gray.front}, std::pair{kBack, &gray.back}}) {
    values->red = folded(side, kLedRed, kLedOppositeRed);
    values->green = folded(side, kLedGreen, kLedOppositeGreen);
    values->blue = folded(side, kLedBlue, kLedOppositeBlue);
  }
  page.gain.grayFront = scanner.gain[kRecordGray][kChannel0];
  page.gain.grayBack = scanner.gain[kRecordGray][kChannel1];
  page.offset.grayFront = scanner.offset[kRecordGray][kChannel0];
  page.offset.grayBack = scanner.offset[kRecordGray][kChannel1];
  scanner.SetLightAdjMode();
}

void ActivateAdjustedValues(CScanner& scanner) {
  scanner.gain[kRecordActive] = scanner.gain[kRecordAdjusted];
  scanner.offset[kRecordActive] = scanner.offset[kRecordAdjusted];
  scanner.activeLeds = scanner.storedLeds;
}
