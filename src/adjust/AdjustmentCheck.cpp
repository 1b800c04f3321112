#include "adjust/AdjustmentCheck.h"

#include <algorithm>

#include "adjust/AdjustFormulas.h"
#include "adjust/AdjustSetup.h"
#include "adjust/OffsetGainAdjustment.h"
#include "adjust/ShadingBuffers.h"
#include "scanner/CScanner.h"

namespace {

constexpr int kMaxOffset = 255;

// The band around `target`: "SensorTargetRange" percent either side.
void SetBand(SideCheck& check, std::int64_t target) {
  const std::int64_t range = std::max(ProfileInt("SensorTargetRange", 3), 0);
  check.low = target - target * range / 100;
  check.high = target + target * range / 100;
}

void NoteLimits(SideCheck& check, const CScanner& scanner, std::size_t record, const tagLEDGROUP& leds,
                std::size_t side, bool blueAimsAtOne) {
  const std::size_t channel = side == kFront ? kChannel0 : kChannel1;
  const int gain = scanner.gain[record][channel];
  const int offset = scanner.offset[record][channel];
  const int gainMax = scanner.Parameters().gainMax.Get();
  const int gainMin = scanner.Parameters().gainMin.Get();
  if (gain >= gainMax || gain <= gainMin) {
    check.atLimit.push_back("gain " + std::to_string(gain));
  }
  if (offset >= kMaxOffset || offset <= 0) {
    check.atLimit.push_back("offset " + std::to_string(offset));
  }
  static constexpr const char* kNames[] = {"red", "green", "blue"};
  for (std::size_t colour = kLedRed; colour <= kLedBlue; ++colour) {
    const int value = leds[colour];
    const bool atOne = value <= 1 && !(blueAimsAtOne && colour == kLedBlue);
    if (value >= kMaxLedValue || atOne) {
      check.atLimit.push_back(std::string("led ") + kNames[colour] + " " + std::to_string(value));
    }
  }
}

}  // namespace

AdjustmentCheck CheckSensorAdjustment(CScanner& scanner) {
  const bool colour = scanner.samplesPerPixel == 3;
  const SideLines white = SplitSides(scanner.SumBuffer(kShadingWhiteCopy), colour);
  const std::int64_t target = IsLineOrder(scanner) ? kGainLoopTargetLineOrder : kGainLoopTargetPixelOrder;
  AdjustmentCheck check;
  for (SideCheck* side : {&check.front, &check.back}) {
    const bool front = side == &check.front;
    const CSumBuf& line = front ? white.front : white.back;
    side->level = line.IsEmpty() ? 0 : line.GetMax();
    SetBand(*side, target);
    const std::size_t s = front ? kFront : kBack;
    NoteLimits(*side, scanner, kRecordAdjusted, scanner.storedLeds[s], s, !colour);
  }
  return check;
}

AdjustmentCheck CheckLampAdjustment(const CScanner& scanner, const SidePair& white) {
  const std::int64_t target = ProfileInt("GainTarget", 3000);
  AdjustmentCheck check;
  check.front.level = white.front;
  check.back.level = white.back;
  for (SideCheck* side : {&check.front, &check.back}) {
    SetBand(*side, target);
    const std::size_t s = side == &check.front ? kFront : kBack;
    NoteLimits(*side, scanner, kRecordActive, scanner.activeLeds[s], s, false);
  }
  return check;
}

std::string DescribeSideCheck(const SideCheck& check) {
  std::string text = "white " + std::to_string(check.level) + (check.InBand() ? " inside " : " outside ") +
                     std::to_string(check.low) + ".." + std::to_string(check.high);
  if (!check.atLimit.empty()) {
    text += ";";
    for (std::size_t i = 0; i < check.atLimit.size(); ++i) {
      text += (i == 0 ? " " : ", ") + check.atLimit[i];
    }
    text += " at the limit";
  }
  return text;
}
