/*
 * Sets the red, green and blue LED values of both sides from colour reference measurements.
 * MeasureLightReferences saturates the LEDs to derive each side's target. It then measures each
 * colour's dark-corrected level at a reference power and at a lower dark power. LightAdjustment
 * weights the target per colour for the caller's colour mode and switches, and interpolates each
 * LED value between the two measured points. It then scales each side's triple to the resolution's
 * limit and writes it. The colour mode is read before the measurement, which forces colour and
 * restores it afterwards.
 */
#include "adjust/LightAdjustment.h"

#include "adjust/AdjustFormulas.h"
#include "adjust/AdjustSetup.h"
#include "adjust/LevelMeasurement.h"
#include "base/Log.h"
#include "scanner/CScanner.h"

namespace {

// A colour weighted 4096 is aimed at the side's whole target; smaller weights aim at that fraction
// of it.
constexpr std::int32_t kFullWeight = 4096;
// Setting IDs of the six group-one LEDs, indexed [side][colour], with rows in the same side order
// as the loop in LightAdjustment.
constexpr std::int32_t kGroupOneIds[2][3] = {{kSettingLedFrontRed, kSettingLedFrontGreen, kSettingLedFrontBlue},
                                             {kSettingLedBackRed, kSettingLedBackGreen, kSettingLedBackBlue}};

// Writes one red, green, blue triple to both sides.
void SetGroupOne(CScanner& scanner, const std::array<std::int32_t, 3>& values) {
  for (const auto& side : kGroupOneIds) {
    for (std::size_t c = 0; c < 3; ++c) {
      scanner.SetScanParameter(side[c], values[c]);
    }
  }
}

int AsInt(std::uint32_t value) {
  return static_cast<int>(value);
}

void LogColours(const char* format, const std::array<std::int32_t, 3>& front, const std::array<std::int32_t, 3>& back) {
  LogPrint(format, front[0], front[1], front[2], back[0], back[1], back[2]);
}

void LogLevels(const char* format, const MeasuredLevels& levels) {
  const auto& m = levels.planeMax;
  LogPrint(format, AsInt(m[kFront][0]), AsInt(m[kFront][1]), AsInt(m[kFront][2]), AsInt(m[kBack][0]),
           AsInt(m[kBack][1]), AsInt(m[kBack][2]));
}

struct LightReferences {
  std::array<std::int32_t, 2> targets{};
  std::array<std::int32_t, 3> referencePower{};
  std::array<std::int32_t, 3> darkPower{};
  MeasuredLevels referenceLevels;
  MeasuredLevels darkLevels;
};

// Steps 1 to 3: the saturation levels and the targets, then the levels at
// the reference powers and at the dark reference powers, all in colour.
// The colour mode is back as it was afterwards, also when a command error
// ends the measurement.
LightReferences MeasureLightReferences(CScanner& scanner) {
  const RestoreOnExit colourMode(scanner.samplesPerPixel);
  scanner.samplesPerPixel = 3;
  LightReferences references;

  LogPrint("\tStep1\n");
  const MeasuredLevels saturation = MeasureLevels(scanner, LevelType::Saturation);
  const MeasuredLevels colourMax = MeasureLevels(scanner, LevelType::ColourMax);
  LogPrint("\tSaturateLevel : Front %d, Back %d\n", AsInt(saturation.level.front), AsInt(saturation.level.back));
  LogPrint("\tColorMaxLevel : Front %d, Back %d\n", AsInt(colourMax.level.front), AsInt(colourMax.level.back));

  LogPrint("\tStep2\n");
  // Each side's target is 75 % of its saturation level, in integer arithmetic; for example, a
  // level of 4000 gives 4000 * 75 / 100 = 3000.
  references.targets = {AsInt(saturation.level.front) * 75 / 100, AsInt(saturation.level.back) * 75 / 100};
  LogPrint("\tTarget(Color) Front : %d, Back : %d\n", references.targets[kFront], references.targets[kBack]);

  LogPrint("\tStep3\n");
  const std::array<std::int32_t, 3> defaults = DefaultReferencePowers(scanner.xResolution);
  // Each colour's profile entry overrides its own default independently.
  references.referencePower = {ProfileInt("FeederReferencePower.Red", defaults[0]),
                               ProfileInt("FeederReferencePower.Green", defaults[1]),
                               ProfileInt("FeederReferencePower.Blue", defaults[2])};
  SetGroupOne(scanner, references.referencePower);
  references.referenceLevels = MeasureLevels(scanner, LevelType::Current);
  // Front and back show the same powers because SetGroupOne wrote one triple to both sides.
  LogColours("\tLEDRef(R, G, B) Front : (%d, %d, %d), Back : (%d, %d, %d)\n", references.referencePower,
             references.referencePower);
  LogLevels("\tLevel(R, G, B) Front : (%d, %d, %d), Back : (%d, %d, %d)\n", references.referenceLevels);

  // A single profile value, default 200, serves as the dark power of all three colours.
  for (std::int32_t& power : references.darkPower) {
    power = ProfileInt("FeederReferenceDarkPower", 200);
  }
  SetGroupOne(scanner, references.darkPower);
  references.darkLevels = MeasureLevels(scanner, LevelType::Current);
  LogColours("\tLEDRefDark(R, G, B) Front : (%d, %d, %d), Back : (%d, %d, %d)\n", references.darkPower,
             references.darkPower);
  LogLevels("\tDarkLevel(R, G, B) Front : (%d, %d, %d), Back : (%d, %d, %d)\n", references.darkLevels);
  return references;
}

}  // namespace

std::array<std::int32_t, 3> DefaultReferencePowers(int xResolution) {
  if (xResolution == 300) {
    return {450, 700, 500};
  }
  return {900, 1400, 1000};
}

// In colour every colour gets the full weight. In gray, a front dropout switch of 1 to 3 keeps
// only that colour at full weight. A third front switch of 1 to 3 then replaces this, giving 2048
// to each of the other two colours. With both switches 0, each colour gets 1365. Any other switch
// values leave all three at full weight.
std::array<std::int32_t, 3> LightColourWeights(int planes, std::uint8_t dropOutFront, std::uint8_t thirdFront) {
  if (planes == 3) {
    return {kFullWeight, kFullWeight, kFullWeight};
  }
  std::array<std::int32_t, 3> weights{kFullWeight, kFullWeight, kFullWeight};
  switch (dropOutFront) {
    case 1:
      weights = {kFullWeight, 0, 0};
      break;
    case 2:
      weights = {0, kFullWeight, 0};
      break;
    case 3:
      weights = {0, 0, kFullWeight};
      break;
    default:
      break;
  }
  // Evaluated after the dropout switch, so when both switches are set the third front switch
  // decides the weights.
  switch (thirdFront) {
    case 1:
      weights = {0, 2048, 2048};
      break;
    case 2:
      weights = {2048, 0, 2048};
      break;
    case 3:
      weights = {2048, 2048, 0};
      break;
    default:
      break;
  }
  // 1365 is about a third of 4096; for example, a target of 3000 gives 3000 * 1365 / 4096 = 999
  // for each colour.
  if (dropOutFront == 0 && thirdFront == 0) {
    weights = {1365, 1365, 1365};
  }
  return weights;
}

int LightAdjustment(CScanner& scanner) {
  LogPrint("LightAdjustment\n");
  // Read before MeasureLightReferences, which switches to colour and restores this value on exit.
  const int planes = scanner.samplesPerPixel;
  const LightReferences references = MeasureLightReferences(scanner);

  const std::array<std::int32_t, 3> weights =
      LightColourWeights(planes, scanner.imageSwitches[kDropOutFront], scanner.imageSwitches[kThirdFront]);
  // The per-resolution ceiling that ScaleToLimit applies to each side's triple.
  const std::int32_t limit = LedLimit(scanner.xResolution);
  std::array<std::array<std::uint16_t, 3>, 2> leds{};
  for (std::size_t side = 0; side < 2; ++side) {
    for (std::size_t c = 0; c < 3; ++c) {
      // Widened to 64 bits before multiplying by the weight; for example, target 3000 with weight
      // 2048 gives 3000 * 2048 / 4096 = 1500.
      const auto level = static_cast<std::int32_t>(std::int64_t{references.targets[side]} * weights[c] / kFullWeight);
      // Interpolate gets this side and colour's two measured points, the dark power with its level
      // and the reference power with its level, plus the wanted level. Its result is narrowed to
      // 16 bits.
      leds[side][c] = static_cast<std::uint16_t>(
          Interpolate(references.darkPower[c], AsInt(references.darkLevels.planeMax[side][c]),
                      references.referencePower[c], AsInt(references.referenceLevels.planeMax[side][c]), level));
    }
    // The whole triple of a side is scaled together before any of it is written.
    leds[side] = ScaleToLimit(leds[side], limit);
    for (std::size_t c = 0; c < 3; ++c) {
      scanner.SetScanParameter(kGroupOneIds[side][c], leds[side][c]);
    }
  }
  // Only the red value of each side is logged.
  LogPrint("\tLED Front : %d, Back : %d\n", leds[kFront][0], leds[kBack][0]);
  return 1;
}
