/*
 * Iterative offset and gain adjustment of the three analog channels. AdjustGainOffset clears every
 * record except the adjusted one and calls ResetLights. It then runs AdjustOffset, AdjustGain and
 * AdjustOffset again. Each step prepares a read, changes the active record through
 * SetScanParameter, and copies the active record into the adjusted one. The offset pass finds each
 * channel's minimum in one dark capture, according to the data order, and sets each in-use
 * channel's offset from it. The gain loop starts every channel at the minimum gain and steps gains
 * from white maxima until each fed channel settles or the pass limit is hit.
 */
#include "adjust/OffsetGainAdjustment.h"

#include <algorithm>

#include "adjust/AdjustFormulas.h"
#include "adjust/AdjustSetup.h"
#include "adjust/LedAdjustment.h"
#include "adjust/SensorLines.h"
#include "base/Localisation.h"
#include "base/Log.h"
#include "scanner/CScanner.h"
#include "scanner/Capture.h"

namespace {

// Indexed by channel, so channel n's offset setting is kOffsetIds[n].
constexpr std::int32_t kOffsetIds[3] = {kSettingOffsetChannel0, kSettingOffsetChannel1, kSettingOffsetChannel2};
// Indexed by channel, so channel n's gain setting is kGainIds[n].
constexpr std::int32_t kGainIds[3] = {kSettingGainChannel0, kSettingGainChannel1, kSettingGainChannel2};

// Which channels the data of the current settings feed.
std::array<bool, 3> ChannelsInUse(const CScanner& scanner) {
  const bool lineOrder = IsLineOrder(scanner);
  const bool pixelOrder = IsPixelOrder(scanner);
  const bool duplex = scanner.scanningSide != 0;
  // For example, simplex line order without pixel order gives {true, false, false}: only channel 0
  // is used.
  return {lineOrder || (pixelOrder && IsColour(scanner)), (lineOrder && duplex) || pixelOrder, !lineOrder};
}

// The three values of index 3k, 3k + 1, 3k + 2 (or the even and odd pixels)
// of a pixel-order line.
std::array<CSumBuf, 3> SplitTriplets(const CSumBuf& line) {
  std::array<CSumBuf, 3> parts;
  line.SplitTriplets(parts[0], parts[1], parts[2]);
  return parts;
}

DarkMinima ChannelMinima(const CScanner& scanner, const CSumBuf& line) {
  DarkMinima minima{};
  // Channels that the data order does not feed keep the minimum of an empty buffer.
  minima.fill(CSumBuf().GetMin());
  if (IsPixelOrder(scanner)) {
    if (IsColour(scanner)) {
      // Colour pixel order: channel n takes values 3k + n of the line.
      const auto parts = SplitTriplets(line);
      for (std::size_t channel = 0; channel < 3; ++channel) {
        minima[channel] = parts[channel].GetMin();
      }
    } else {
      CSumBuf even;
      CSumBuf odd;
      // Gray pixel order feeds no channel 0: even pixels go to channel 1 and odd pixels to channel
      // 2.
      line.SplitPairs(even, odd);
      minima[kChannel1] = even.GetMin();
      minima[kChannel2] = odd.GetMin();
    }
  } else if (IsLineOrder(scanner)) {
    const SideLines sides = SplitSides(line, IsColour(scanner));
    minima[kChannel0] = sides.front.GetMin();
    minima[kChannel1] = sides.back.GetMin();
  }
  return minima;
}

// How the gain loop maps a captured line onto channels.
enum class GainMode { LineOrder, PixelColour, PixelGray };

GainMode GainModeOf(const CScanner& scanner) {
  if (IsLineOrder(scanner)) {
    return GainMode::LineOrder;
  }
  // Every mode that is not line order is handled as pixel order.
  return IsColour(scanner) ? GainMode::PixelColour : GainMode::PixelGray;
}

// The white level (maximum) of each channel in the gain loop. In line order
// channel 0 is the front sensor and channel 1 the back sensor: a colour
// line holds three planes of (front, back), so each side's level is taken
// over its own part of every plane, not over the first and second half of
// the whole line (which would mix the back's first plane into the front).
std::array<std::int64_t, 3> ChannelMaxima(GainMode mode, const CSumBuf& line, bool colour) {
  std::array<std::int64_t, 3> levels{};
  switch (mode) {
    case GainMode::LineOrder: {
      const SideLines sides = SplitSides(line, colour);
      levels[kChannel0] = sides.front.GetMax();
      levels[kChannel1] = sides.back.GetMax();
      break;
    }
    case GainMode::PixelColour: {
      const auto parts = SplitTriplets(line);
      levels[kChannel0] = parts[0].GetMax();
      // In colour pixel order, channel 1 takes the third value of each triplet and channel 2 the
      // second.
      levels[kChannel1] = parts[2].GetMax();
      levels[kChannel2] = parts[1].GetMax();
      break;
    }
    case GainMode::PixelGray: {
      CSumBuf even;
      CSumBuf odd;
      line.SplitPairs(even, odd);
      levels[kChannel1] = even.GetMax();
      levels[kChannel2] = odd.GetMax();
      break;
    }
  }
  return levels;
}

}  // namespace

DarkMinima OffsetAdjustmentSinglePass(CScanner& scanner, std::int32_t offset) {
  LogPrint("OffsetAdjsutment\n");
  const int maxData = ProfileInt("Offset ADJ Max Data", 200);
  const int minData = ProfileInt("Offset ADJ Min Data", 10);
  const std::array<bool, 3> inUse = ChannelsInUse(scanner);

  for (const std::int32_t id : kOffsetIds) {
    scanner.SetScanParameter(id, offset);
  }
  CSumBuf line;
  CaptureLines(scanner, line, 1, 0);
  const DarkMinima minima = ChannelMinima(scanner, line);

  LogPrint("Offset Front or FB Red: %d (Min = %d)\n", offset, static_cast<int>(minima[kChannel0]));
  LogPrint("Offset Back or FB Blue Gray Even: %d (Min = %d)\n", offset, static_cast<int>(minima[kChannel1]));
  LogPrint("Offset FB Green Gray Odd: %d (Min = %d)\n", offset, static_cast<int>(minima[kChannel2]));

  // Only channels 0 and 2 are tested against the minimum here. minData is clamped at 0 so that a
  // negative profile value does not become a huge unsigned limit.
  if ((inUse[kChannel0] && minima[kChannel0] < static_cast<std::uint32_t>(std::max(minData, 0))) ||
      (inUse[kChannel2] && minima[kChannel2] < static_cast<std::uint32_t>(std::max(minData, 0)))) {
    ThrowAdjustmentFailed();
  }

  std::array<std::int32_t, 3> offsets{};
  for (std::size_t channel = 0; channel < 3; ++channel) {
    if (!inUse[channel]) {
      continue;
    }
    // Computed from the channel's measured minimum, both limits, its active gain and the offset it
    // was measured at.
    offsets[channel] =
        SinglePassOffset(minima[channel], minData, maxData, scanner.gain[kRecordActive][channel], offset);
    if (offsets[channel] < 0) {
      ThrowAdjustmentFailed();
    }
  }
  // Channels not in use are written as 0.
  for (std::size_t channel = 0; channel < 3; ++channel) {
    scanner.SetScanParameter(kOffsetIds[channel], offsets[channel]);
  }
  // These minima were measured at `offset`, not at the offsets just written.
  return minima;
}

DarkMinima AdjustOffset(CScanner& scanner) {
  PrepareAdjustRead(scanner, kReadModeDark);
  // Profile value, default 10, used as the offset of every channel while measuring.
  const int measureOffset = ProfileInt("VBOffsetMin", 10);
  scanner.ShowStatus(LocText("Offset Adjustment ..."));
  const DarkMinima minima = OffsetAdjustmentSinglePass(scanner, measureOffset);
  // Kept so that AdjustGain can restore these offsets into the active record.
  scanner.offset[kRecordAdjusted] = scanner.offset[kRecordActive];
  return minima;
}

void GainAdjustmentLoop(CScanner& scanner, std::int32_t minGain, std::int32_t maxGain) {
  LogPrint("GainAdjsutment\n");
  const GainMode mode = GainModeOf(scanner);
  const std::int32_t target = IsLineOrder(scanner) ? kGainLoopTargetLineOrder : kGainLoopTargetPixelOrder;
  // Every channel starts at the minimum gain.
  std::array<std::int32_t, 3> gains{minGain, minGain, minGain};
  std::array<bool, 3> done{false, false, false};
  // Channels the mode does not feed start as done so they never hold up the loop: channel 2 in
  // line order, channel 0 in gray pixel order.
  if (mode == GainMode::LineOrder) {
    done[kChannel2] = true;
  } else if (mode == GainMode::PixelGray) {
    done[kChannel0] = true;
  }

  bool finished = false;
  for (int pass = 1; pass <= kGainLoopPassLimit && !finished; ++pass) {
    for (std::size_t channel = 0; channel < 3; ++channel) {
      scanner.SetScanParameter(kGainIds[channel], gains[channel]);
    }
    CSumBuf line;
    CaptureLines(scanner, line, pass == 1 ? 1 : 0, 0);
    const std::array<std::int64_t, 3> levels = ChannelMaxima(mode, line, IsColour(scanner));
    for (std::size_t channel = 0; channel < 3; ++channel) {
      if (done[channel]) {
        continue;
      }
      // From the second pass on, a channel is done once the gain it was just measured at lies
      // within minGain..maxGain. It still takes this one step, and the stepped gain is the value
      // finally stored.
      if (pass > 1 && gains[channel] >= minGain && gains[channel] <= maxGain) {
        done[channel] = true;
      }
      gains[channel] = GainLoopStep(gains[channel], levels[channel], target, maxGain);
    }
    // The loop stops as soon as all three channels are done.
    finished = std::all_of(done.begin(), done.end(), [](bool d) { return d; });
  }
  if (!finished) {
    LogPrint("Gain Adjustment did not settle within %d passes: Front(%d), Back(%d)\n", kGainLoopPassLimit,
             gains[kChannel0], gains[kChannel1]);
    ThrowAdjustmentFailed();
  }

  // Only channels the mode feeds are written; channel 1 is written in every mode.
  const bool storeChannel0 = mode != GainMode::PixelGray;
  const bool storeChannel2 = mode != GainMode::LineOrder;
  if (storeChannel0) {
    scanner.SetScanParameter(kSettingGainChannel0, gains[kChannel0]);
  }
  scanner.SetScanParameter(kSettingGainChannel1, gains[kChannel1]);
  if (storeChannel2) {
    scanner.SetScanParameter(kSettingGainChannel2, gains[kChannel2]);
  }
  LogPrint("Gain Adjustment Front(%d), Back(%d)\n", scanner.gain[kRecordActive][kChannel0],
           scanner.gain[kRecordActive][kChannel1]);
}

void AdjustGain(CScanner& scanner) {
  PrepareAdjustRead(scanner, kReadModeWhite);
  // Starts from the stored LED values and the offsets the first offset pass kept.
  scanner.activeLeds = scanner.storedLeds;
  scanner.offset[kRecordActive] = scanner.offset[kRecordAdjusted];

  std::int32_t minGain = 0;
  if (scanner.samplesPerPixel == 3) {
    scanner.ShowStatus(LocText("Gain Adjustment..."));
    scanner.SetImageMode(kImageModeColour);
    minGain = ProfileInt("RedGainMin", 35);
  } else if (scanner.samplesPerPixel == 1) {
    scanner.ShowStatus(LocText("Gain Adjustment..."));
    scanner.SetImageMode(kImageModeGray);
    minGain = ProfileInt("GrayGainMin", 35);
  } else {
    return;
  }
  // The upper gain limit comes from the scanner's parameters.
  GainAdjustmentLoop(scanner, minGain, scanner.Parameters().gainMax.Get());
  scanner.gain[kRecordAdjusted] = scanner.gain[kRecordActive];
}

void AdjustGainOffset(CScanner& scanner) {
  scanner.SetScanParameter(kSettingGainAll, 0);
  scanner.SetScanParameter(kSettingOffsetAll, 0);
  // The sensor-part bytes of the records the IDs above fill are cleared too.
  for (std::size_t record = 0; record < kAnalogRecordCount; ++record) {
    if (record == kRecordAdjusted) {
      continue;
    }
    std::fill(scanner.gain[record].begin() + kChannelCount, scanner.gain[record].end(), std::uint8_t{0});
    std::fill(scanner.offset[record].begin() + kChannelCount, scanner.offset[record].end(), std::uint8_t{0});
  }
  for (const std::int32_t id : {kSettingOffsetChannel0, kSettingGainChannel0, kSettingOffsetChannel1,
                                kSettingGainChannel1, kSettingOffsetChannel2}) {
    scanner.SetScanParameter(id, 0);
  }
  ResetLights(scanner);

  AdjustOffset(scanner);
  AdjustGain(scanner);
  // The second offset pass runs at the new gains, since SinglePassOffset reads the active gain of
  // each channel.
  AdjustOffset(scanner);
  // The last AdjustOffset left the active offsets adjusted; this makes the adjusted gains active
  // as well.
  scanner.gain[kRecordActive] = scanner.gain[kRecordAdjusted];

  const auto channel0 = [&scanner](AnalogRecord record) { return static_cast<int>(scanner.gain[record][kChannel0]); };
  LogPrint("Gain Gray  Front (%d)\n", channel0(kRecordGray));
  LogPrint("Gain Gray  Back  (%d)\n", static_cast<int>(scanner.gain[kRecordGray][kChannel1]));
  LogPrint("Gain Red   Front (%d)\n", channel0(kRecordRedDropOut));
  LogPrint("Gain Green Front (%d)\n", channel0(kRecordGreenDropOut));
  LogPrint("Gain Blue  Front (%d)\n", channel0(kRecordBlueDropOut));
  LogPrint("Gain Red Emphasis Front (%d)\n", channel0(kRecordRedEmphasis));
  LogPrint("Gain Emboss Front(%d)\n", channel0(kRecordEmboss));
}
