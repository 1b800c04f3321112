/*
 * Records what an adjustment did, for its report. BeginAdjustmentRecord reads dark and white
 * reference lines before the run. FinishAdjustmentRecord reads them again afterwards, then stores
 * each side's gain, offset and LEDs, the shading coefficients, the level bands and a list of
 * pass/fail checks. CaptureReferenceLines copies the scanner's setting record, reads one dark line
 * with the lights reset and one white line with the chosen LEDs, and puts the copy back whether
 * the reads succeed or throw. Lines are split per side and colour and are paired dark with white
 * by (side, colour) through Find. Only line-order data give lines.
 */
#include "adjust/AdjustmentRecord.h"

#include <algorithm>
#include <array>

#include "adjust/AdjustSetup.h"
#include "adjust/BitAdjustment.h"
#include "adjust/LedAdjustment.h"
#include "adjust/Shading.h"
#include "adjust/ShadingBuffers.h"
#include "link/CCmdError.h"
#include "scanner/CScanner.h"
#include "scanner/Capture.h"

namespace {

// The lines of a capture per side and colour; nothing for pixel-order data,
// which the sheet-feed adjustments do not use.
std::vector<RecordedLine> SplitLine(const CSumBuf& line, bool colour) {
  std::vector<RecordedLine> lines;
  if (colour) {
    // In colour each of the three planes is split into front and back, and the list runs front
    // red, green, blue, then back red, green, blue.
    const std::array<SideLines, 3> planes = SplitPlaneSides(line);
    for (int side = 0; side < 2; ++side) {
      for (int plane = 0; plane < 3; ++plane) {
        const CSumBuf& values = side == 0 ? planes[plane].front : planes[plane].back;
        lines.push_back({side, plane, values.Values()});
      }
    }
  } else {
    // Gray lines carry colour -1, which ColourName shows as "gray".
    const SideLines sides = SplitSides(line, false);
    lines.push_back({0, -1, sides.front.Values()});
    lines.push_back({1, -1, sides.back.Values()});
  }
  return lines;
}

const RecordedLine* Find(const std::vector<RecordedLine>& lines, int side, int colour) {
  const auto found = std::find_if(lines.begin(), lines.end(),
                                  [&](const RecordedLine& line) { return line.side == side && line.colour == colour; });
  // The first match is returned; nullptr lets callers skip a white line that has no dark partner.
  return found == lines.end() ? nullptr : &*found;
}

// White less dark, pixel by pixel, 0 where the dark is not smaller.
std::vector<std::uint32_t> DarkCorrected(const RecordedLine& white, const RecordedLine& dark) {
  // The result has the white line's length; pixels past the end of the dark line stay 0. Example:
  // white 500 over dark 30 gives 470, while white 20 over dark 30 gives 0 rather than wrapping
  // around.
  std::vector<std::uint32_t> values(white.values.size(), 0);
  for (std::size_t i = 0; i < values.size() && i < dark.values.size(); ++i) {
    values[i] = white.values[i] > dark.values[i] ? white.values[i] - dark.values[i] : 0;
  }
  return values;
}

std::string Range(std::int64_t low, std::int64_t high) {
  return std::to_string(low) + ".." + std::to_string(high);
}

RecordedSide SideValues(const CScanner& scanner, int side, bool activeValues) {
  const std::size_t record = activeValues ? kRecordActive : kRecordAdjusted;
  const std::size_t channel = side == 0 ? kChannel0 : kChannel1;
  // The lamp run's values come from the active LEDs, the sensor run's values from the stored LEDs.
  const tagLEDGROUP& leds = activeValues ? scanner.activeLeds[static_cast<std::size_t>(side)]
                                         : scanner.storedLeds[static_cast<std::size_t>(side)];
  RecordedSide values;
  values.gain = scanner.gain[record][channel];
  values.offset = scanner.offset[record][channel];
  values.leds = {leds[kLedRed], leds[kLedGreen], leds[kLedBlue]};
  // Group 2 is recorded only for the adjusted values, matching the checks, which count it only for
  // the sensor adjustment.
  if (!activeValues) {
    values.secondLeds = {leds[kLedOppositeRed], leds[kLedOppositeGreen], leds[kLedOppositeBlue]};
  }
  return values;
}

// The white level the lamp adjustment measures, from the lines after the
// run: the largest dark-corrected value of a side, in colour the smallest
// of the three colours' largest.
SidePair LampWhite(const AdjustmentRecord& record) {
  SidePair white;
  for (int side = 0; side < 2; ++side) {
    // In colour the level starts at UINT32_MAX so that std::min takes the weakest colour. If no
    // line of the side has a dark partner, it stays there and is stored as 0. Example: red 3000,
    // green 2800 and blue 3100 give 2800.
    std::uint32_t level = record.colour ? UINT32_MAX : 0;
    for (const RecordedLine& line : record.after.white) {
      const RecordedLine* dark = Find(record.after.dark, line.side, line.colour);
      if (line.side != side || dark == nullptr) {
        continue;
      }
      const auto corrected = DarkCorrected(line, *dark);
      const std::uint32_t top = corrected.empty() ? 0 : *std::max_element(corrected.begin(), corrected.end());
      level = record.colour ? std::min(level, top) : std::max(level, top);
    }
    (side == 0 ? white.front : white.back) = level == UINT32_MAX ? 0 : level;
  }
  return white;
}

// The brightest dark-corrected pixel of each side over its colours.
SidePair BrightestCorrected(const AdjustmentRecord& record) {
  SidePair brightest;
  for (const RecordedLine& white : record.after.white) {
    const RecordedLine* dark = Find(record.after.dark, white.side, white.colour);
    if (dark == nullptr) {
      continue;
    }
    const auto corrected = DarkCorrected(white, *dark);
    const std::uint32_t top = corrected.empty() ? 0 : *std::max_element(corrected.begin(), corrected.end());
    std::uint32_t& side = white.side == 0 ? brightest.front : brightest.back;
    // Unlike LampWhite, this keeps the maximum over the colours.
    side = std::max(side, top);
  }
  return brightest;
}

void AddSideCheck(AdjustmentRecord& record, const char* side, const SideCheck& check) {
  std::string value = std::to_string(check.level);
  for (const std::string& limit : check.atLimit) {
    // Each limit is appended to the level, e.g. "1880; gain 255 at its limit".
    value += "; " + limit + " at its limit";
  }
  record.checks.push_back({std::string("white level ") + side, value, Range(check.low, check.high), check.InBand()});
}

void AddLineChecks(AdjustmentRecord& record, const BitAdjustmentProfile& profile) {
  for (const RecordedLine& white : record.after.white) {
    const RecordedLine* dark = Find(record.after.dark, white.side, white.colour);
    if (dark == nullptr || dark->values.empty() || white.values.empty()) {
      continue;
    }
    const std::string name = std::string(SideName(white.side)) + " " + ColourName(white.colour);
    const auto [darkMin, darkMax] = std::minmax_element(dark->values.begin(), dark->values.end());
    // The black band's minimum is clamped at 0 before the unsigned cast, so a negative profile
    // minimum cannot wrap. The check passes only when the whole dark line lies inside the band.
    record.checks.push_back({"dark " + name, Range(*darkMin, *darkMax), Range(profile.black.min, profile.black.max),
                             *darkMin >= static_cast<std::uint32_t>(std::max(profile.black.min, 0)) &&
                                 static_cast<std::int64_t>(*darkMax) <= profile.black.max});
    const auto corrected = DarkCorrected(white, *dark);
    // The corrected line cannot be empty here, because the white line was checked for values
    // above.
    const auto [low, high] = std::minmax_element(corrected.begin(), corrected.end());
    record.checks.push_back({"white " + name + " (dark-corrected)", Range(*low, *high),
                             Range(profile.white.min, profile.white.max),
                             static_cast<std::int64_t>(*low) >= profile.white.min &&
                                 static_cast<std::int64_t>(*high) <= profile.white.max});
  }
}

// The coefficients the bit adjustment left, when it got that far in this
// run; otherwise the same formula over the lines read after the run.
void RecordCoefficients(CScanner& scanner, AdjustmentRecord& record, const BitAdjustmentProfile& profile) {
  const CSumBuf& own = scanner.SumBuffer(kShadingWhiteReference);
  std::size_t expected = 0;
  for (const RecordedLine& line : record.after.white) {
    expected += line.values.size();
  }
  // The bit adjustment's own buffer is taken only for a sensor run that ended without error and
  // whose buffer holds exactly as many values as the lines read afterwards. Otherwise it may
  // belong to an earlier run. Example: six lines of 2000 pixels each require 12000.
  if (record.kind == AdjustmentRecord::Kind::Sensors && record.error.empty() && !own.IsEmpty() &&
      own.GetSize() == expected) {
    record.coefficients = SplitLine(own, record.colour);
    record.coefficientsNote = "as the bit adjustment computed them";
    return;
  }
  for (const RecordedLine& white : record.after.white) {
    const RecordedLine* dark = Find(record.after.dark, white.side, white.colour);
    if (dark == nullptr) {
      continue;
    }
    const std::vector<std::uint32_t> corrected = DarkCorrected(white, *dark);
    // Each corrected line is copied into a CSumBuf and turned into coefficients with the profile's
    // white target.
    CSumBuf values(corrected.size());
    std::copy(corrected.begin(), corrected.end(), values.begin());
    MakeShadingCoefficients(values, static_cast<std::uint32_t>(profile.whiteTarget));
    record.coefficients.push_back({white.side, white.colour, values.Values()});
  }
  record.coefficientsNote = "computed from the lines read after the run, as the bit adjustment computes them";
}

}  // namespace

const char* ColourName(int colour) {
  static constexpr const char* kNames[] = {"red", "green", "blue"};
  // Any index outside 0..2, including -1, is named "gray".
  return colour >= 0 && colour < 3 ? kNames[colour] : "gray";
}

const char* SideName(int side) {
  return side == 0 ? "front" : "back";
}

bool AdjustmentRecord::Passed() const {
  // The record passes only when there is no error and every check passed; a record with no checks
  // and no error passes.
  return error.empty() && std::all_of(checks.begin(), checks.end(), [](const RecordedCheck& c) { return c.pass; });
}

ReferenceLines CaptureReferenceLines(CScanner& scanner, bool activeValues) {
  // The setting record is copied whole, so every change below is undone at both exits.
  const tagSETTING saved = scanner.Record();
  const bool colour = scanner.samplesPerPixel == 3;
  ReferenceLines lines;
  try {
    ResendScanModeWithoutBit6(scanner);
    PrepareAdjustRead(scanner, scanner.scanOption);
    scanner.imageSwitches.fill(0);
    if (!activeValues) {
      // For the adjusted values, the adjusted gains and offsets are copied into the active record;
      // restoring the saved record undoes this.
      scanner.gain[kRecordActive] = scanner.gain[kRecordAdjusted];
      scanner.offset[kRecordActive] = scanner.offset[kRecordAdjusted];
    }
    // The LEDs are copied before ResetLights, so the white read can set them again as the active
    // LEDs.
    const tagLEDGROUPS leds = activeValues ? scanner.activeLeds : scanner.storedLeds;
    scanner.scanOption = kReadModeDark;
    ResetLights(scanner);
    CSumBuf dark;
    CaptureLines(scanner, dark, 1, 0);
    scanner.activeLeds = leds;
    scanner.scanOption = kReadModeNearWhite;
    CSumBuf white;
    CaptureLines(scanner, white, 1, 0);
    // Pixel-order data are read but not kept, so the lines stay empty.
    if (IsLineOrder(scanner)) {
      lines.dark = SplitLine(dark, colour);
      lines.white = SplitLine(white, colour);
    }
  } catch (...) {
    scanner.Record() = saved;
    throw;
  }
  scanner.Record() = saved;
  return lines;
}

void BeginAdjustmentRecord(CScanner& scanner, AdjustmentRecord& record) {
  record.dpi = scanner.xResolution;
  record.colour = scanner.samplesPerPixel == 3;
  if (!IsLineOrder(scanner)) {
    record.incomplete.push_back("the lines are recorded for sheet-feed (line-order) data only");
    return;
  }
  try {
    // The lamp run is read with its active values, the sensor run with the adjusted ones.
    record.before = CaptureReferenceLines(scanner, record.kind == AdjustmentRecord::Kind::Lamp);
  } catch (const CCmdError& error) {
    record.incomplete.push_back("lines before the run: " + GetErrorText(error));
  }
}

void FinishAdjustmentRecord(CScanner& scanner, AdjustmentRecord& record, const std::optional<AdjustmentCheck>& check) {
  const bool lamp = record.kind == AdjustmentRecord::Kind::Lamp;
  if (IsLineOrder(scanner)) {
    try {
      record.after = CaptureReferenceLines(scanner, lamp);
    } catch (const CCmdError& error) {
      record.incomplete.push_back("lines after the run: " + GetErrorText(error));
    }
  }
  for (int side = 0; side < 2; ++side) {
    // Each side's values come from the active or the adjusted record, by kind.
    record.sides[side] = SideValues(scanner, side, lamp);
  }
  const BitAdjustmentProfile profile = ReadBitAdjustmentProfile();
  RecordCoefficients(scanner, record, profile);

  // The adjustment's own check is used when one was passed; otherwise the matching check is
  // computed here.
  AdjustmentCheck sideCheck =
      check ? *check : (lamp ? CheckLampAdjustment(scanner, LampWhite(record)) : CheckSensorAdjustment(scanner));
  if (!check && !lamp && !record.after.white.empty()) {
    // A run that failed may have ended before the bit adjustment filled
    // its buffers (which then hold an earlier run's lines): the level comes
    // from this run's lines, as the check takes it, the brightest pixel.
    const SidePair brightest = BrightestCorrected(record);
    sideCheck.front.level = brightest.front;
    sideCheck.back.level = brightest.back;
  }
  const char* target = lamp ? "target (\"GainTarget\")" : "target of the gain loop";
  record.whiteBands[0] = {{target, sideCheck.front.low, sideCheck.front.high}};
  record.whiteBands[1] = {{target, sideCheck.back.low, sideCheck.back.high}};
  // The dark band comes from the offset adjustment's profile limits, with negative values clamped
  // to 0.
  record.darkBands = {{"accepted by the offset adjustment", std::max(ProfileInt("Offset ADJ Min Data", 10), 0),
                       std::max(ProfileInt("Offset ADJ Max Data", 200), 0)}};
  // The checks are cleared first, so finishing the same record again does not duplicate them.
  record.checks.clear();
  AddSideCheck(record, "front", sideCheck.front);
  AddSideCheck(record, "back", sideCheck.back);
  AddLineChecks(record, profile);
}
