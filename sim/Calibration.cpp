/*
 * Builds the factory calibration set and maps vendor parameter numbers onto the ten configuration
 * values; reads and writes use separate ranges of equal length, so one index serves both.
 */
#include "sim/Calibration.h"

#include "sim/Bytes.h"

namespace sim {

// Every field not set here keeps its zero initializer, including each lightAdjustment byte not
// written below.
Calibration Calibration::Factory() {
  Calibration c;
  // SR_SLICE, SR_TARGET, SR_RANGE, SR_POWER_ON, DFD_SR_SLICE, DFD_SR_PAPER_DETECT,
  // DFD_CHATA, DFD_PAPER, DFD_UPPER_LIMIT, DFD_DETECT_SLICE.
  c.config = {0x012C, 0x0200, 0x0020, 0x0100, 0x0080, 0x0040, 0x0003, 0x0096, 0x00F0, 0x0030};
  c.dfdCalValue = 0x5C;
  PutU16(c.dfdData, 0, 0x0180);  // DA initial value
  PutU16(c.dfdData, 2, 16050);   // document coefficient: light target 107 x paper factor 150
  PutU16(c.dfdData, 4, 160);     // thickness divisor: 16050 / 160 = 100 um
  PutU16(c.dfdData, 6, 96);      // decision target
  c.resist = {{{24, 0xFFF0}, {120, 240}}};
  c.feedSensorValue = 0x0080;
  c.documentSensorValue = 0;
  auto& page = c.lightAdjustment;
  const std::uint16_t frontLed[3] = {600, 560, 520};
  const std::uint16_t backLed[3] = {610, 570, 530};
  // Each pass writes one channel. For i = 2, front 520 goes to bytes 4, 60 and 120, back 530 to
  // byte 10, 32 into byte 40 and 13 into byte 52.
  for (int i = 0; i < 3; ++i) {
    PutU16(page, 0 + 2 * i, frontLed[i]);
    PutU16(page, 6 + 2 * i, backLed[i]);
    PutU16(page, 56 + 2 * i, frontLed[i]);   // red emphasis
    PutU16(page, 116 + 2 * i, frontLed[i]);  // emboss
    page[32 + 4 * i] = static_cast<std::uint8_t>(28 + 2 * i);
    page[44 + 4 * i] = static_cast<std::uint8_t>(11 + i);
  }
  // Bytes 20 to 31 hold a second copy of the three front values followed by the three back values.
  PutU16(page, 20, frontLed[0]);
  PutU16(page, 22, frontLed[1]);
  PutU16(page, 24, frontLed[2]);
  PutU16(page, 26, backLed[0]);
  PutU16(page, 28, backLed[1]);
  PutU16(page, 30, backLed[2]);
  page[12] = 30;
  page[14] = 31;
  page[16] = 12;
  page[18] = 12;
  page[68] = 30;
  page[72] = 12;
  page[128] = 30;
  page[132] = 12;
  page[144] = 0x80;
  page[146] = 0x80;
  page[160] = 0x80;
  return c;
}

std::optional<std::size_t> Calibration::ConfigIndexForRead(std::uint32_t parameter) {
  // 0x9E gives index 0 and 0xA7 index 9; 0xA8 lies outside this range and is valid only as a write
  // parameter, where it gives index 0.
  if (parameter >= kFirstConfigRead && parameter < kFirstConfigRead + kConfigCount) {
    return parameter - kFirstConfigRead;
  }
  return std::nullopt;
}

std::optional<std::size_t> Calibration::ConfigIndexForWrite(std::uint32_t parameter) {
  if (parameter >= kFirstConfigWrite && parameter < kFirstConfigWrite + kConfigCount) {
    return parameter - kFirstConfigWrite;
  }
  return std::nullopt;
}

}  // namespace sim
