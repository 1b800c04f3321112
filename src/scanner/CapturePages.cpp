/*
 * Builds the scan mode page and the sensor setting page from the scanner's settings record, and
 * sends them through the scanner. SendScanModePages always sends its three pages in the same
 * order: scan mode, filter, then additional.
 */
#include "scanner/CapturePages.h"

#include "scanner/CScanner.h"

namespace {

// Bytes of a gain or offset record that hold the sensor segments of a side.
constexpr std::size_t kFrontSegments = 3;
// Start offsets within a record: the front uses bytes 3..5 and the back uses bytes 6..8.
constexpr std::size_t kBackSegments = 6;

// For the back side, the segment gains are gain[6], gain[7] and gain[8] of the active record, and
// the channel gain is gain[kChannel1].
tagADJUSTSIDE SideOf(const tagSETTING& settings, Side side) {
  const std::size_t first = side == kFront ? kFrontSegments : kBackSegments;
  const tagANALOGRECORD& gain = settings.gain[kRecordActive];
  const tagANALOGRECORD& offset = settings.offset[kRecordActive];
  const tagLEDGROUP& leds = settings.activeLeds[side];
  tagADJUSTSIDE block;
  for (std::size_t segment = 0; segment < 3; ++segment) {
    block.gain[segment] = gain[first + segment];
    block.offset[segment] = offset[first + segment];
  }
  // Both the side's own LED values and its opposite LED values come from that side's active LED
  // group.
  block.led = {leds[kLedRed], leds[kLedGreen], leds[kLedBlue]};
  block.oppositeLed = {leds[kLedOppositeRed], leds[kLedOppositeGreen], leds[kLedOppositeBlue]};
  // Channel 0 feeds the front sensor, channel 1 the back sensor.
  const std::size_t channel = side == kFront ? kChannel0 : kChannel1;
  block.channelGain = gain[channel];
  block.channelOffset = offset[channel];
  return block;
}

}  // namespace

CCDB_DefineScanModeData BuildScanModePage(const tagSETTING& settings) {
  CCDB_DefineScanModeData page;
  page.SetDuplex(settings.scanningSide != 0);
  page.SetFirstModeSwitch(settings.firstModeSwitch != 0);
  page.SetModeByte(settings.rgbValue);
  return page;
}

CCDB_AdjustData BuildSensorSettingPage(const tagSETTING& settings) {
  return CCDB_AdjustData(SideOf(settings, kFront), SideOf(settings, kBack));
}

void SendScanModePages(CScanner& scanner, const tagSCANMODEEXTRA& extra, bool suppressAdditional) {
  scanner.DefineScanMode(BuildScanModePage(scanner.Record()));
  CCDB_DefineFilterScanModeData filter;
  filter.Set(extra.filterMode, extra.filterValues, extra.firstOverride, extra.secondOverride);
  scanner.DefineScanMode(filter);
  CCDB_DefineAddScanModeData additional;
  additional.SetAdditionalMode(extra.additionalMode, suppressAdditional);
  scanner.DefineScanMode(additional);
}

void SendScanWindows(CScanner& scanner) {
  // Both windows are sent whether the scan is simplex or duplex.
  scanner.SetWindow(0);
  scanner.SetWindow(1);
}

void SendSensorSettings(CScanner& scanner) {
  scanner.SetAdjustData(BuildSensorSettingPage(scanner.Record()));
}
