#include "adjust/FlashSave.h"

#include "scanner/CScanner.h"

void SaveAdjustmentToFlash(CScanner& scanner) {
  scanner.gain[kRecordGray] = scanner.gain[kRecordActive];
  scanner.offset[kRecordGray] = scanner.offset[kRecordActive];
  scanner.deviceLeds = scanner.activeLeds;

  tagLIGHTADJMODE& page = scanner.LightAdjustment();
  auto& gray = page.modes[kLightGray];
  for (auto [side, values] : {std::pair{kFront, &gray.front}, std::pair{kBack, &gray.back}}) {
    values->red = scanner.deviceLeds[side][kLedRed];
    values->green = scanner.deviceLeds[side][kLedGreen];
    values->blue = scanner.deviceLeds[side][kLedBlue];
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
