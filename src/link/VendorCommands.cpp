/*
 * Builds and sends the scanner's commands, each from a fixed CDB template. Six- and ten-byte
 * blocks go through ReadAnswer or WritePage, which set the transfer length from the buffer, and
 * answer pages are copied into their typed page objects. A few calls wrap a command with extra
 * handling: TouchScanner turns a failed TEST UNIT READY into false, and DrainPanelData reads panel
 * data until it comes back empty.
 */
#include "link/VendorCommands.h"

#include "link/CCmdError.h"
#include "link/VendorCommandSupport.h"

namespace vendor {

using detail::ReadAnswer;
using detail::WritePage;

// ---- six-byte commands -------------------------------------------------

void TestUnitReady(CCommandObject& device) {
  device.ExecuteCommand(CCDB{0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
}

// Any CCmdError from the probe counts as not reachable; other exceptions still pass through.
bool TouchScanner(CCommandObject& device) {
  try {
    TestUnitReady(device);
    return true;
  } catch (const CCmdError&) {
    return false;
  }
}

// The length byte in the template is replaced by `length` when ReadAnswer sets the transfer
// length.
CMsgBuffer Inquiry(CCommandObject& device, std::uint8_t length) {
  return ReadAnswer(device, CCDB{0x12, 0x00, 0x00, 0x00, 0x30, 0x00}, length, "Inquiry");
}

CMsgBuffer InquiryVendorPage(CCommandObject& device, std::uint8_t length) {
  return ReadAnswer(device, CCDB{0x12, 0x01, 0xF0, 0x00, 0x1E, 0x00}, length, "InquiryVendorPage");
}

void SetMeasurementUnit(CCommandObject& device, std::uint16_t divisor) {
  WritePage(device, CCDB{0x15, 0x10, 0x00, 0x00, 0x0C, 0x00}, CMeasurementUnitData(divisor));
}

// Three codes share 0xFE and 255 keeps 0xFF; any other code is cut to its low byte, so 300 gives
// 0x2C and 256 gives 0.
std::uint8_t WindowIdentifier(int windowCode) {
  switch (windowCode) {
    case 253:
    case 510:
    case 511:
      return 0xFE;
    case 255:
      return 0xFF;
    default:
      return static_cast<std::uint8_t>(windowCode & 0xFF);
  }
}

void StartScan(CCommandObject& device, bool duplex, int windowCode) {
  const std::size_t count = duplex ? 2 : 1;
  CMsgBuffer identifiers(count);
  const auto identifier = WindowIdentifier(windowCode);
  for (std::size_t i = 0; i < count; ++i) {
    // An identifier of 0 numbers the sides instead: a duplex scan with code 0 sends 00 01, while
    // code 255 sends FF FF.
    identifiers.SetByte(i, identifier != 0 ? identifier : static_cast<std::uint8_t>(i));
  }
  WritePage(device, CCDB{0x1B, 0x00, 0x00, 0x00, 0x01, 0x00}, identifiers);
}

std::uint32_t ReadDiagnosticResult(CCommandObject& device) {
  // The result is the four bytes from offset 4 of the eight-byte answer.
  return ReadAnswer(device, CCDB{0x1C, 0x00, 0x00, 0x00, 0x08, 0x00}, 8, "ReadDiagnosticResult").GetU32(4);
}

CCDB_DefineScanModeData GetScanMode(CCommandObject& device) {
  const auto answer =
      ReadAnswer(device, CCDB{0xD5, 0x10, 0x32, 0x00, 0x14, 0x00}, CCDB_DefineScanModeData::kSize, "GetScanMode");
  CCDB_DefineScanModeData page;
  page.Assign(answer.Data(), CCDB_DefineScanModeData::kSize);
  return page;
}

void DefineScanMode(CCommandObject& device, const CPageData& page) {
  WritePage(device, CCDB{0xD6, 0x10, 0x00, 0x00, 0x14, 0x00}, page);
}

// Uses the same CDB as DefineScanMode; only the page differs.
void DefineImprinterScanMode(CCommandObject& device, const CCDB_DefineImprinterScanModeData& page) {
  WritePage(device, CCDB{0xD6, 0x10, 0x00, 0x00, 0x14, 0x00}, page);
}

// ---- ten-byte commands, standard form ----------------------------------

void SetWindow(CCommandObject& device, const CCDB_SetWindowData& page) {
  WritePage(device, CCDB_SetWindow{0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34, 0x00}, page);
}

CMsgBuffer ReadPageInformation(CCommandObject& device) {
  return ReadAnswer(device, CCDB_Read{0x28, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00}, 16,
                    "ReadPageInformation");
}

CMsgBuffer ReadPanelBytes(CCommandObject& device) {
  return ReadAnswer(device, CCDB_Read{0x28, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00}, 8, "ReadPanelData");
}

std::uint8_t ReadPanelData(CCommandObject& device) {
  return ReadPanelBytes(device).GetByte(3);
}

// Stops at the first answer whose Sum() is 0, after maxReads reads, or at a failing read. The
// count includes that last read, and a maxReads of 0 or less sends nothing and returns 0.
int DrainPanelData(CCommandObject& device, int maxReads) {
  int reads = 0;
  try {
    while (reads < maxReads) {
      ++reads;
      if (ReadPanelBytes(device).Sum() == 0) {
        break;
      }
    }
  } catch (const CCmdError&) {
    // A failing read ends the draining; nothing is left to drain then.
  }
  return reads;
}

void WritePanelData(CCommandObject& device, bool blink, char digit) {
  CMsgBuffer data(8);
  data.SetByte(2, blink ? 2 : 0);
  // Byte 2 is 2 to blink, and byte 3 is the digit's value: '7' gives 7, anything not a digit gives
  // 0.
  data.SetByte(3, digit >= '0' && digit <= '9' ? digit - '0' : 0);
  WritePage(device, CCDB{0x2A, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00}, data);
}

void BlinkPowerLed(CCommandObject& device, bool on) {
  // The same page as WritePanelData, with byte 3 left at 0.
  CMsgBuffer data(8);
  data.SetByte(2, on ? 2 : 0);
  WritePage(device, CCDB{0x2A, 0x00, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00}, data);
}

namespace {

// The qualifier goes into byte 5, which Detail reads back to show page 1 or 2.
CServiceData ReadServicePage(CCommandObject& device, std::uint8_t qualifier, const char* operation) {
  const auto answer = ReadAnswer(device, CCDB_Read{0x28, 0x00, 0x8C, 0x00, 0x00, qualifier, 0x00, 0x00, 0x80, 0x00},
                                 CServiceData::kSize, operation);
  CServiceData page;
  page.Assign(answer.Data(), CServiceData::kSize);
  return page;
}

void WriteServicePage(CCommandObject& device, std::uint8_t qualifier, const CServiceData& page) {
  WritePage(device, CCDB{0x2A, 0x00, 0x8C, 0x00, 0x00, qualifier, 0x00, 0x00, 0x80, 0x00}, page);
}

}  // namespace

CServiceData ReadServiceData(CCommandObject& device) {
  return ReadServicePage(device, 0, "ReadServiceData");
}
CServiceData ReadServiceData2(CCommandObject& device) {
  return ReadServicePage(device, 1, "ReadServiceData2");
}
void WriteServiceData(CCommandObject& device, const CServiceData& page) {
  WriteServicePage(device, 0, page);
}
void WriteServiceData2(CCommandObject& device, const CServiceData& page) {
  WriteServicePage(device, 1, page);
}

std::uint16_t ReadAdjustValue(CCommandObject& device, std::string_view firmwareVersion) {
  const auto answer =
      ReadAnswer(device, CCDB_Read{0x28, 0x00, 0x99, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00}, 16, "ReadAdjustValue");
  // The version compares as text, character by character. "0.12" is below "0.13" and reads offset
  // 3; "0.9" is not below it, since '9' comes after '1', and reads offset 7.
  return answer.GetU16(firmwareVersion < std::string_view("0.13") ? 3 : 7);
}

void ObjectPosition(CCommandObject& device, std::uint8_t function) {
  CCDB cdb{0x31, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // Only the low three bits of function reach byte 1.
  cdb.SetByte(1, function & 0x07);
  device.ExecuteCommand(cdb);
}

CCDB_AdjustData GetAdjustData(CCommandObject& device) {
  // Byte 5 holds 0x03 in both the get and the set CDB.
  const auto answer = ReadAnswer(device, CCDB{0xE0, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x28, 0x00},
                                 CCDB_AdjustData::kSize, "GetAdjustData");
  CCDB_AdjustData page;
  page.Assign(answer.Data(), CCDB_AdjustData::kSize);
  return page;
}

void SetAdjustData(CCommandObject& device, const CCDB_AdjustData& page) {
  WritePage(device, CCDB{0xE1, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x28, 0x00}, page);
}

}  // namespace vendor
