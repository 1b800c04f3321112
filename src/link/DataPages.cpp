#include "link/DataPages.h"

#include <stdexcept>

namespace {

constexpr std::array<std::uint8_t, CMeasurementUnitData::kSize> kMeasurementUnitTemplate = {
    0x00, 0x00, 0x00, 0x00, 0x03, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

constexpr std::array<std::uint8_t, CCDB_SetWindowData::kSize> MakeWindowTemplate() {
  std::array<std::uint8_t, CCDB_SetWindowData::kSize> page{};
  page[7] = 44;  // window descriptor length
  page[38] = 0x10;
  return page;
}
constexpr auto kWindowTemplate = MakeWindowTemplate();

constexpr std::array<std::uint8_t, 20> MakeModePage(std::uint8_t pageCode, std::uint8_t byte7) {
  std::array<std::uint8_t, 20> page{};
  page[4] = pageCode;
  page[5] = 0x0E;
  page[7] = byte7;
  return page;
}
constexpr auto kScanModeTemplate = MakeModePage(0x32, 0x01);
constexpr auto kFilterTemplate = MakeModePage(0x36, 0x03);
constexpr auto kAddScanModeTemplate = MakeModePage(0x30, 0x00);

constexpr std::array<std::uint8_t, CCDB_DefineImprinterScanModeData::kSize> MakeImprinterTemplate() {
  std::array<std::uint8_t, CCDB_DefineImprinterScanModeData::kSize> page{};
  page[4] = 0x34;
  page[5] = 0x54;
  return page;
}
constexpr auto kImprinterTemplate = MakeImprinterTemplate();

std::uint32_t ToUnits(std::uint32_t pixels, std::uint16_t resolution) {
  return static_cast<std::uint32_t>(std::uint64_t{pixels} * CCDB_SetWindowData::kUnitsPerInch / resolution);
}

// Left and top may lie before the scan area's origin: the page carries
// them as two's complement, and the division truncates towards zero.
std::uint32_t EdgeToUnits(std::uint32_t pixels, std::uint16_t resolution) {
  const auto signedPixels = static_cast<std::int64_t>(static_cast<std::int32_t>(pixels));
  return static_cast<std::uint32_t>(signedPixels * CCDB_SetWindowData::kUnitsPerInch / resolution);
}

}  // namespace

CMeasurementUnitData::CMeasurementUnitData(std::uint16_t divisor) : CPageData(kMeasurementUnitTemplate) {
  SetU16(8, divisor);
}

CServiceData::CServiceData() : CPageData(std::array<std::uint8_t, kSize>{}) {}

CCDB_SetWindowData::CCDB_SetWindowData() : CPageData(kWindowTemplate) {}

CCDB_SetWindowData::CCDB_SetWindowData(const tagWINDOWPAGE& window) : CCDB_SetWindowData() {
  if (window.xResolution == 0 || window.yResolution == 0) {
    throw std::invalid_argument("window page: resolution 0");
  }
  SetByte(8, window.windowId);
  SetU16(10, window.xResolution);
  SetU16(12, window.yResolution);
  SetU32(14, EdgeToUnits(window.left, window.xResolution));
  SetU32(18, EdgeToUnits(window.top, window.yResolution));
  SetU32(22, ToUnits(window.width, window.xResolution));
  SetU32(26, ToUnits(window.length, window.yResolution));
  SetByte(33, window.gray ? 2 : 5);
  SetByte(34, window.bitsPerPixel);
  SetByte(37, window.option);
  SetByte(50, window.vendorFlag ? 8 : 0);
}

CCDB_DefineScanModeData::CCDB_DefineScanModeData() : CPageData(kScanModeTemplate) {}

void CCDB_DefineScanModeData::SetFirstModeSwitch(bool on) {
  const auto flags = FlagByte();
  SetFlagByte(on ? (flags | kFirstModeBit) : (flags & ~kFirstModeBit));
}

void CCDB_DefineScanModeData::SetModeByte(std::uint8_t mode) {
  const auto flags = FlagByte();
  SetFlagByte(mode == 32 ? (flags | kMode32Bit) : (flags & ~kMode32Bit));
}

CCDB_DefineFilterScanModeData::CCDB_DefineFilterScanModeData() : CPageData(kFilterTemplate) {}

void CCDB_DefineFilterScanModeData::Set(std::uint8_t filterMode, const std::array<std::uint8_t, 4>& values,
                                        bool firstOverride, bool secondOverride) {
  SetByte(7, filterMode);
  for (std::size_t i = 0; i < values.size(); ++i) {
    SetByte(11 + i, values[i]);
  }
  SetByte(17, firstOverride ? kOverrideValue : GetByte(13));
  SetByte(18, secondOverride ? kOverrideValue : GetByte(14));
}

CCDB_DefineAddScanModeData::CCDB_DefineAddScanModeData() : CPageData(kAddScanModeTemplate) {}

CCDB_DefineImprinterScanModeData::CCDB_DefineImprinterScanModeData() : CPageData(kImprinterTemplate) {}

void CCDB_DefineImprinterScanModeData::SetText(std::string_view text) {
  const auto fitting = text.substr(0, kMaxTextLength);
  for (std::size_t pos = kTextOffset; pos < kTextEnd; ++pos) {
    SetByte(pos, 0);
  }
  CMsgBuffer::SetText(kTextOffset, fitting, kTextEnd);
}

CCDB_AdjustData::CCDB_AdjustData() : CPageData(std::array<std::uint8_t, kSize>{}) {}

CCDB_AdjustData::CCDB_AdjustData(const tagADJUSTSIDE& front, const tagADJUSTSIDE& back) : CCDB_AdjustData() {
  SetSide(kFrontOffset, front);
  SetSide(kBackOffset, back);
}

void CCDB_AdjustData::SetSide(std::size_t blockOffset, const tagADJUSTSIDE& side) {
  for (std::size_t i = 0; i < 3; ++i) {
    SetByte(blockOffset + i, side.gain[i]);
    SetByte(blockOffset + 4 + i, side.offset[i]);
    SetU16(blockOffset + 8 + 2 * i, side.led[i]);
    SetU16(blockOffset + 14 + 2 * i, side.oppositeLed[i]);
  }
  SetByte(blockOffset + 3, side.channelGain);
  SetByte(blockOffset + 7, side.channelOffset);
}

tagADJUSTSIDE CCDB_AdjustData::GetSide(std::size_t blockOffset) const {
  tagADJUSTSIDE side;
  for (std::size_t i = 0; i < 3; ++i) {
    side.gain[i] = GetByte(blockOffset + i);
    side.offset[i] = GetByte(blockOffset + 4 + i);
    side.led[i] = GetU16(blockOffset + 8 + 2 * i);
    side.oppositeLed[i] = GetU16(blockOffset + 14 + 2 * i);
  }
  side.channelGain = GetByte(blockOffset + 3);
  side.channelOffset = GetByte(blockOffset + 7);
  return side;
}
