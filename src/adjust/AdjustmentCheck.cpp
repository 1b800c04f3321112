/*
 * Judges whether the sensor or the lamp adjustment left each side usable: each side gets a
 * measured white level, a band around a target taken from the profile, and a list of gains,
 * offsets and LEDs sitting at their limits. CheckSensorAdjustment measures the brightest pixel in
 * the halves of the shading plane sums and lowers the band's bottom by the accepted dark level.
 * CheckLampAdjustment takes the levels its caller measured. DescribeSideCheck and DescribeWarnings
 * turn the result into text, the warnings only for sides outside their band.
 */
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
  // A negative profile value is clamped to 0, so the band can narrow to the target but never
  // invert. Example: target 3685 and range 3 give 11055 / 100 = 110, a band of 3575..3795.
  const std::int64_t range = std::max(ProfileInt("SensorTargetRange", 3), 0);
  check.low = target - target * range / 100;
  check.high = target + target * range / 100;
}

// `lastLed` is the last LED of the group that the adjustment sets: the
// iterative LED adjustment sets the opposite LEDs too, the lamp adjustment
// clears them.
void NoteLimits(SideCheck& check, const CScanner& scanner, std::size_t record, const tagLEDGROUP& leds,
                std::size_t side, bool blueAimsAtOne, std::size_t lastLed) {
  const std::size_t channel = side == kFront ? kChannel0 : kChannel1;
  const int gain = scanner.gain[record][channel];
  const int offset = scanner.offset[record][channel];
  const int gainMax = scanner.Parameters().gainMax.Get();
  const int gainMin = scanner.Parameters().gainMin.Get();
  // Reaching either end counts, so a gain pinned at gainMax or gainMin is reported.
  if (gain >= gainMax || gain <= gainMin) {
    check.atLimit.push_back("gain " + std::to_string(gain));
  }
  if (offset >= kMaxOffset || offset <= 0) {
    check.atLimit.push_back("offset " + std::to_string(offset));
  }
  static constexpr const char* kNames[] = {"red", "green", "blue", "opposite red", "opposite green", "opposite blue"};
  // With lastLed kLedBlue only group 1 is examined; with kLedOppositeBlue the opposite group is
  // examined too.
  for (std::size_t led = kLedRed; led <= lastLed; ++led) {
    const int value = leds[led];
    const bool blue = led == kLedBlue || led == kLedOppositeBlue;
    // In gray the blue LEDs of both groups are meant to sit at 1, so 1 is not a limit for them
    // there; the maximum still is.
    const bool atOne = value <= 1 && !(blueAimsAtOne && blue);
    if (value >= kMaxLedValue || atOne) {
      check.atLimit.push_back(std::string("led ") + kNames[led] + " " + std::to_string(value));
    }
  }
}

}  // namespace

AdjustmentCheck CheckSensorAdjustment(CScanner& scanner) {
  const bool colour = scanner.samplesPerPixel == 3;
  // The target depends on whether the data come in line order or pixel order.
  const std::int64_t target = IsLineOrder(scanner) ? kGainLoopTargetLineOrder : kGainLoopTargetPixelOrder;
  // The gain loop brings the brightest pixel, dark level included, to its
  // target; the dark level the offset adjustment accepts lies below
  // "Offset ADJ Max Data".
  const std::int64_t darkAllowance = std::max(ProfileInt("Offset ADJ Max Data", 200), 0);
  static constexpr ShadingBuffer kPlanes[] = {kShadingPlane1, kShadingPlane2, kShadingPlane3};
  AdjustmentCheck check;
  // Gray has one plane, so only the first shading plane is read.
  for (int plane = 0; plane < (colour ? 3 : 1); ++plane) {
    CSumBuf front;
    CSumBuf back;
    scanner.SumBuffer(kPlanes[plane]).SplitHalves(front, back);
    // An empty half counts as 0, and the level is the maximum over all planes, not the mean.
    check.front.level = std::max<std::int64_t>(check.front.level, front.IsEmpty() ? 0 : front.GetMax());
    check.back.level = std::max<std::int64_t>(check.back.level, back.IsEmpty() ? 0 : back.GetMax());
  }
  for (SideCheck* side : {&check.front, &check.back}) {
    SetBand(*side, target);
    // The level is dark-corrected while the gain loop's target includes the dark level, so the
    // band's low end drops by the allowance. Example: 3575..3795 with allowance 200 becomes
    // 3375..3795.
    side->low -= darkAllowance;
    const std::size_t s = side == &check.front ? kFront : kBack;
    // The adjusted record and the stored LEDs of both groups are used.
    NoteLimits(*side, scanner, kRecordAdjusted, scanner.storedLeds[s], s, !colour, kLedOppositeBlue);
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
    // The lamp check reads the active record and group 1 only, and always counts a blue LED at 1
    // as a limit.
    NoteLimits(*side, scanner, kRecordActive, scanner.activeLeds[s], s, false, kLedBlue);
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

std::vector<std::string> DescribeWarnings(const AdjustmentCheck& check) {
  std::vector<std::string> warnings;
  // The warnings come front first, then back.
  for (const auto& [name, side] : {std::pair{"front", &check.front}, std::pair{"back", &check.back}}) {
    if (!side->InBand()) {
      warnings.push_back(std::string(name) + ": " + DescribeSideCheck(*side));
    }
  }
  return warnings;
}
