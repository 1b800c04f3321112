// The command catalogue offered as operations of the scanner object. Every
// command goes through the object itself, so it reaches the selected
// transport and its errors are refined on the way out.
#include <cstring>

#include "link/CCmdError.h"
#include "scanner/CScanner.h"

// Each catalogue method hands *this to the vendor function. The command therefore comes back
// through this object's ReadData, WriteData or ExecuteCommand overrides, which send it to the
// selected transport and refine any command error.
void CScanner::TestUnitReady() {
  vendor::TestUnitReady(*this);
}

// A command error is absorbed inside the call and reported as false; any other exception still
// propagates.
bool CScanner::TouchScanner() {
  return vendor::TouchScanner(*this);
}

CMsgBuffer CScanner::Inquiry(std::uint8_t allocationLength) {
  return vendor::Inquiry(*this, allocationLength);
}

CMsgBuffer CScanner::InquiryVendorPage(std::uint8_t allocationLength) {
  return vendor::InquiryVendorPage(*this, allocationLength);
}

// With the default divisor the scanner measures in 1/1200 units.
void CScanner::SetMeasurementUnit(std::uint16_t unitDivisor) {
  vendor::SetMeasurementUnit(*this, unitDivisor);
}

void CScanner::ReadMemory(std::uint32_t address, CMsgBuffer& buffer) {
  vendor::ReadMemory(*this, address, buffer);
}

void CScanner::WriteMemory(std::uint32_t address, const CMsgBuffer& buffer) {
  vendor::WriteMemory(*this, address, buffer);
}

std::uint8_t CScanner::ReadMemoryByte(std::uint32_t address) {
  return vendor::ReadMemoryByte(*this, address);
}

std::uint16_t CScanner::ReadMemoryWord(std::uint32_t address) {
  return vendor::ReadMemoryWord(*this, address);
}

std::uint32_t CScanner::ReadMemoryDWord(std::uint32_t address) {
  return vendor::ReadMemoryDWord(*this, address);
}

void CScanner::WriteMemoryByte(std::uint32_t address, std::uint8_t value) {
  vendor::WriteMemoryByte(*this, address, value);
}

void CScanner::WriteMemoryWord(std::uint32_t address, std::uint16_t value) {
  vendor::WriteMemoryWord(*this, address, value);
}

void CScanner::WriteMemoryDWord(std::uint32_t address, std::uint32_t value) {
  vendor::WriteMemoryDWord(*this, address, value);
}

// CScannerCfg reads and writes its items through this pair. It passes code 80h and the item's own
// read or write parameter number.
void CScanner::ReadVendorData(std::uint8_t code, std::uint32_t parameter, std::uint8_t* buffer, std::size_t byteCount) {
  vendor::ReadVendorData(*this, code, parameter, buffer, byteCount);
}

void CScanner::WriteVendorData(std::uint8_t code, std::uint32_t parameter, const std::uint8_t* buffer,
                               std::size_t byteCount) {
  vendor::WriteVendorData(*this, code, parameter, buffer, byteCount);
}

bool CScanner::GetModuleVersion(std::uint16_t index, std::string& name, std::string& version) {
  return vendor::GetModuleVersion(*this, index, name, version);
}

// Every call reads the whole service data page anew and takes the 16-byte field at offset 108;
// nothing is cached.
std::string CScanner::GetSerialNumber() {
  return ReadServiceData().GetText(kSerialNumberOffset, kSerialNumberField);
}

void CScanner::SetSerialNumber(std::string_view text) {
  // The field starts all zero and at most 15 characters are copied, so byte 15 always stays zero.
  // A 20-character text keeps its first 15 characters; "ABC" gives 3 characters followed by 13
  // zero bytes.
  std::uint8_t field[kSerialNumberField] = {};
  const std::string_view kept = text.substr(0, kSerialNumberMaxLength);
  std::memcpy(field, kept.data(), kept.size());
  // The page is read first and only the 16 serial bytes are replaced. All other bytes go back to
  // the scanner exactly as they were read.
  CServiceData page = ReadServiceData();
  for (std::size_t i = 0; i < kSerialNumberField; ++i) {
    page.SetByte(kSerialNumberOffset + i, field[i]);
  }
  WriteServiceData(page);
}

CServiceData CScanner::ReadServiceData() {
  return vendor::ReadServiceData(*this);
}

void CScanner::WriteServiceData(const CServiceData& page) {
  vendor::WriteServiceData(*this, page);
}

CServiceData CScanner::ReadServiceData2() {
  return vendor::ReadServiceData2(*this);
}

void CScanner::WriteServiceData2(const CServiceData& page) {
  vendor::WriteServiceData2(*this, page);
}

void CScanner::Reselect() {
  vendor::Reselect(*this);
}

void CScanner::EnterBootMode() {
  vendor::EnterBootMode(*this);
}

void CScanner::BlinkPowerLed(bool on) {
  vendor::BlinkPowerLed(*this, on);
}

void CScanner::StartScan(bool duplex, int windowCode) {
  vendor::StartScan(*this, duplex, windowCode);
}

std::uint32_t CScanner::ReadDiagnosticResult() {
  return vendor::ReadDiagnosticResult(*this);
}

CCDB_DefineScanModeData CScanner::GetScanMode() {
  return vendor::GetScanMode(*this);
}

void CScanner::DefineScanMode(const CPageData& page) {
  vendor::DefineScanMode(*this, page);
}

void CScanner::DefineImprinterScanMode(const CCDB_DefineImprinterScanModeData& page) {
  vendor::DefineImprinterScanMode(*this, page);
}

void CScanner::SetWindow(const CCDB_SetWindowData& page) {
  vendor::SetWindow(*this, page);
}

bool CScanner::ReadImageBlock(CMsgBuffer& block) {
  return vendor::ReadImageBlock(*this, block);
}

// The member flag itself is handed over. After the call, IsEndOfData() tells whether the page's
// data has ended.
void CScanner::ReadImageData(const vendor::ImageBlockSink& sink) {
  vendor::ReadImageData(*this, sink, endOfData_);
}

CMsgBuffer CScanner::ReadPageInformation() {
  return vendor::ReadPageInformation(*this);
}

CMsgBuffer CScanner::ReadPanelBytes() {
  return vendor::ReadPanelBytes(*this);
}

std::uint8_t CScanner::ReadPanelData() {
  return vendor::ReadPanelData(*this);
}

int CScanner::DrainPanelData(int maxReads) {
  return vendor::DrainPanelData(*this, maxReads);
}

void CScanner::WritePanelData(bool blink, char digit) {
  vendor::WritePanelData(*this, blink, digit);
}

std::uint16_t CScanner::ReadAdjustValue(std::string_view firmwareVersion) {
  return vendor::ReadAdjustValue(*this, firmwareVersion);
}

void CScanner::ObjectPosition(std::uint8_t function) {
  vendor::ObjectPosition(*this, function);
}

CCDB_AdjustData CScanner::GetAdjustData() {
  return vendor::GetAdjustData(*this);
}

void CScanner::SetAdjustData(const CCDB_AdjustData& page) {
  vendor::SetAdjustData(*this, page);
}

void CScanner::EraseFlashBlock(std::uint32_t address) {
  vendor::EraseFlashBlock(*this, address);
}

void CScanner::WriteFlashData(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  vendor::WriteFlashData(*this, address, bytes);
}

void CScanner::WriteFlashWithProgress(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  // Each progress text goes to ShowStatus, which posts it to the progress queue and logs it. The
  // lambda captures this only for the duration of the call.
  vendor::WriteFlashWithProgress(*this, address, bytes, [this](const std::string& text) { ShowStatus(text); });
}

void CScanner::ReadFlashWithProgress(std::uint32_t address, std::span<std::uint8_t> destination) {
  // Progress is reported the same way as for writing. The destination span must already have the
  // size to be read.
  vendor::ReadFlashWithProgress(*this, address, destination, [this](const std::string& text) { ShowStatus(text); });
}

void CScanner::LogAnaproDump() {
  vendor::LogAnaproDump(*this);
}

CMsgBuffer CScanner::ReadAnaproData() {
  return vendor::ReadAnaproData(*this);
}

void CScanner::GetLightAdjMode() {
  // Reads into the member that LightAdjustment() exposes, so the two share one record.
  // ReadLightAdjustment also relies on that record.
  vendor::GetLightAdjMode(*this, lightAdjustment_);
}

void CScanner::SetLightAdjMode() {
  // Sends the member record as it stands, including any changes made through LightAdjustment().
  vendor::SetLightAdjMode(*this, lightAdjustment_);
}

CMsgBuffer CScanner::ReadDfdData() {
  return vendor::ReadDfdData(*this);
}

void CScanner::WriteDfdData(const std::array<std::uint16_t, 4>& values) {
  // Two ways to write the double-feed data: four 16-bit values, or a whole page.
  vendor::WriteDfdData(*this, values);
}

void CScanner::WriteDfdData(const CMsgBuffer& page) {
  vendor::WriteDfdData(*this, page);
}

CMsgBuffer CScanner::ReadUltrasonicData() {
  return vendor::ReadUltrasonicData(*this);
}

void CScanner::SetDocumentSensorValue(std::uint16_t value) {
  vendor::SetDocumentSensorValue(*this, value);
}

vendor::ResistData CScanner::GetResistData(std::uint16_t qualifier) {
  // Without a qualifier, the header's default kResistSheet is used.
  return vendor::GetResistData(*this, qualifier);
}

void CScanner::SetResistData(std::uint16_t qualifier, vendor::ResistData values) {
  vendor::SetResistData(*this, qualifier, values);
}

std::uint16_t CScanner::GetFeedSensorValue() {
  return vendor::GetFeedSensorValue(*this);
}

void CScanner::SetFeedSensorValue(std::uint16_t value) {
  vendor::SetFeedSensorValue(*this, value);
}

void CScanner::DriveMainMotor(std::uint16_t speed, bool reverse, bool colour) {
  vendor::DriveMainMotor(*this, speed, reverse, colour);
}

void CScanner::DrivePickMotor(std::uint16_t speed, bool reverse, bool colour) {
  vendor::DrivePickMotor(*this, speed, reverse, colour);
}

void CScanner::MovePickMotor(bool run, std::uint16_t value1, std::uint16_t value2, bool secondFlag) {
  vendor::MovePickMotor(*this, run, value1, value2, secondFlag);
}

void CScanner::DriveFlatbedMotor(bool run, bool colour, bool reverse) {
  vendor::DriveFlatbedMotor(*this, run, colour, reverse);
}

std::uint32_t CScanner::GetSensorStatus() {
  return vendor::GetSensorStatus(*this);
}

void CScanner::SetLedState(const vendor::LedStateBits& leds) {
  vendor::SetLedState(*this, leds);
}

CMsgBuffer CScanner::ReadAdData() {
  return vendor::ReadAdData(*this);
}

void CScanner::SetSwitches(std::uint8_t switchBit, bool on) {
  vendor::SetSwitches(*this, switchBit, on);
}

void CScanner::ChangeBootMode() {
  vendor::ChangeBootMode(*this);
}

void CScanner::InitializeScanner() {
  vendor::InitializeScanner(*this);
}

std::uint8_t CScanner::GetDfdCalValue() {
  return vendor::GetDfdCalValue(*this);
}

void CScanner::SetDfdCalValue(std::uint8_t value) {
  vendor::SetDfdCalValue(*this, value);
}

void CScanner::SetDfdAdjustMode(bool on) {
  vendor::SetDfdAdjustMode(*this, on);
}

void CScanner::ImprinterCommand(std::uint8_t count) {
  vendor::ImprinterCommand(*this, count);
}

vendor::ImprinterStatus CScanner::ReadImprinterStatus() {
  return vendor::ReadImprinterStatus(*this);
}

void CScanner::CartridgeCommand() {
  constexpr std::uint8_t kCartridgePosition = 1;
  // The flag is set before the page is built, so byte 6 of the page carries it. The flag stays set
  // after the call, and stays set even when a later step throws.
  imprinterFlag_ = true;
  CCDB_DefineAddScanModeData page;
  page.SetAdditionalMode(imprinterFlag_);
  // The additional scan mode page is sent as a CPageData, through the same route as any scan mode
  // page.
  DefineScanMode(page);
  // The cartridge only moves after the scan mode page has been accepted. If DefineScanMode throws,
  // no move is made.
  ObjectPosition(kCartridgePosition);
}
