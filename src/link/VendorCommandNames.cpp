/*
 * Names a command block for traces and messages. NameOf looks the CDB up in kNames, choosing an
 * entry by operation code and, where needed, by one more byte and the transfer length byte, then
 * appends Detail's text that tells commands of one operation apart. The operation name groups
 * commands in totals, and the text is shown to people. A data-out ReadVendorData match is renamed
 * WriteVendorData, other 0xFF blocks fall back to a generic vendor data name, and anything else is
 * "unknown" with its first bytes in hex.
 */
#include <algorithm>
#include <array>
#include <cstdio>

#include "link/VendorCommands.h"

namespace vendor {

namespace {

// One kind of command block: the operation code, and where the operation
// code alone does not tell the operation, the byte that does (`at`, -1 for
// none) with its value, and for the 0xFF family with one sub-command for
// two operations, the transfer length (byte 8, -1 for any).
struct NameEntry {
  std::uint8_t opcode;
  int at;
  std::uint8_t value;
  int length;
  const char* operation;
  const char* text;
};

// NameOf takes the first entry that matches, so an entry with a byte or length condition must
// stand before the plain entry of the same code. FF 00 5E with byte 8 = 08 is MovePickMotor, while
// any other length falls through to DrivePickMotor; 12 with byte 1 = 01 is the vendor page only
// because that entry comes first.
constexpr std::array kNames{
    NameEntry{0x00, -1, 0, -1, "TestUnitReady", "TEST UNIT READY"},
    NameEntry{0x03, -1, 0, -1, "RequestSense", "REQUEST SENSE"},
    NameEntry{0x12, 1, 0x01, -1, "InquiryVendorPage", "INQUIRY vendor page F0"},
    NameEntry{0x12, -1, 0, -1, "Inquiry", "INQUIRY"},
    NameEntry{0x15, -1, 0, -1, "SetMeasurementUnit", "MODE SELECT(6) measurement unit"},
    NameEntry{0x1B, -1, 0, -1, "StartScan", "SCAN"},
    NameEntry{0x1C, -1, 0, -1, "ReadDiagnosticResult", "RECEIVE DIAGNOSTIC RESULTS"},
    NameEntry{0xD5, -1, 0, -1, "GetScanMode", "GET SCAN MODE"},
    NameEntry{0xD6, -1, 0, -1, "DefineScanMode", "DEFINE SCAN MODE"},
    NameEntry{0x24, -1, 0, -1, "SetWindow", "SET WINDOW"},
    NameEntry{0x28, 2, 0x00, -1, "ReadImageBlock", "READ(10) image data"},
    NameEntry{0x28, 2, 0x80, -1, "ReadPageInformation", "READ(10) page information"},
    NameEntry{0x28, 2, 0x84, -1, "ReadPanelData", "READ(10) panel data"},
    NameEntry{0x28, 2, 0x8C, -1, "ReadServiceData", "READ(10) service data"},
    NameEntry{0x28, 2, 0x99, -1, "ReadAdjustValue", "READ(10) adjust value"},
    NameEntry{0x2A, 2, 0x84, -1, "WritePanelData", "WRITE(10) panel data"},
    NameEntry{0x2A, 2, 0x8C, -1, "WriteServiceData", "WRITE(10) service data"},
    NameEntry{0x31, -1, 0, -1, "ObjectPosition", "OBJECT POSITION"},
    NameEntry{0xE0, -1, 0, -1, "GetAdjustData", "GET ADJUST DATA"},
    NameEntry{0xE1, -1, 0, -1, "SetAdjustData", "SET ADJUST DATA"},
    NameEntry{0x2C, -1, 0, -1, "EraseFlashBlock", "ERASE FLASH block"},
    NameEntry{0x2D, -1, 0, -1, "WriteFlashData", "WRITE FLASH"},
    NameEntry{0x2E, -1, 0, -1, "ReadFlashWithProgress", "READ FLASH"},
    NameEntry{0x3B, -1, 0, -1, "ReadMemory", "READ MEMORY"},
    NameEntry{0x3C, -1, 0, -1, "WriteMemory", "WRITE MEMORY"},
    NameEntry{0xFF, 2, 0x10, -1, "ReadAnaproData", "VENDOR(FF) analog front end data"},
    NameEntry{0xFF, 2, 0x1E, -1, "GetLightAdjMode", "VENDOR(FF) get light adjustment data"},
    NameEntry{0xFF, 2, 0x1F, -1, "SetLightAdjMode", "VENDOR(FF) set light adjustment data"},
    NameEntry{0xFF, 2, 0x20, -1, "ReadDfdData", "VENDOR(FF) read double-feed data"},
    NameEntry{0xFF, 2, 0x21, -1, "WriteDfdData", "VENDOR(FF) write double-feed data"},
    NameEntry{0xFF, 2, 0x29, -1, "ReadUltrasonicData", "VENDOR(FF) ultrasonic data"},
    NameEntry{0xFF, 2, 0x2B, -1, "SetDocumentSensorValue", "VENDOR(FF) set document sensor value"},
    NameEntry{0xFF, 2, 0x47, -1, "GetResistData", "VENDOR(FF) get registration data"},
    NameEntry{0xFF, 2, 0x48, -1, "SetResistData", "VENDOR(FF) set registration data"},
    NameEntry{0xFF, 2, 0x4D, -1, "GetFeedSensorValue", "VENDOR(FF) get feed sensor value"},
    NameEntry{0xFF, 2, 0x4E, -1, "SetFeedSensorValue", "VENDOR(FF) set feed sensor value"},
    NameEntry{0xFF, 2, 0x50, -1, "DriveMainMotor", "VENDOR(FF) drive main motor"},
    NameEntry{0xFF, 2, 0x52, -1, "GetSensorStatus", "VENDOR(FF) sensor status"},
    NameEntry{0xFF, 2, 0x53, -1, "SetLedState", "VENDOR(FF) set LED state"},
    NameEntry{0xFF, 2, 0x55, -1, "ReadAdData", "VENDOR(FF) read A/D data"},
    NameEntry{0xFF, 2, 0x5E, 8, "MovePickMotor", "VENDOR(FF) jog pick motor"},
    NameEntry{0xFF, 2, 0x5E, -1, "DrivePickMotor", "VENDOR(FF) drive pick motor"},
    NameEntry{0xFF, 2, 0x5F, 1, "SetSwitches", "VENDOR(FF) set switches"},
    NameEntry{0xFF, 2, 0x5F, -1, "DriveFlatbedMotor", "VENDOR(FF) drive flatbed motor"},
    NameEntry{0xFF, 2, 0x65, -1, "EnterBootMode", "VENDOR(FF) enter boot mode"},
    NameEntry{0xFF, 2, 0x66, -1, "ChangeBootMode", "VENDOR(FF) change boot mode"},
    NameEntry{0xFF, 2, 0xC7, -1, "Reselect", "VENDOR(FF) reselect"},
    NameEntry{0xFF, 2, 0xFC, -1, "InitializeScanner", "VENDOR(FF) initialize scanner"},
    NameEntry{0xFF, 2, 0x80, -1, "ReadVendorData", "VENDOR(FF) read register data"},
    NameEntry{0xFF, 2, 0xC9, -1, "SetDfdAdjustMode", "VENDOR(FF) double-feed adjustment mode"},
    NameEntry{0xFF, 2, 0xCC, -1, "ImprinterCommand", "VENDOR(FF) imprinter command"},
    NameEntry{0xFF, 2, 0xCF, -1, "GetModuleVersion", "VENDOR(FF) module version"},
    NameEntry{0xFF, 2, 0xD6, -1, "ReadImprinterStatus", "VENDOR(FF) imprinter status"},
};

// Masks to the low byte, so the text is always two upper-case hex digits.
std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

// What tells two commands of one operation apart: the page of the service
// data, the qualifier of the registration data, the register of the
// register form, the position function.
std::string Detail(const NameEntry& entry, std::span<const std::uint8_t> cdb) {
  // Each case first checks that the CDB is long enough for the byte it reads; a short CDB or any
  // other operation adds no detail.
  const std::string_view operation = entry.operation;
  // Byte 5 is the service page's qualifier: 0 shows as " 1", any other value as " 2".
  if ((operation == "ReadServiceData" || operation == "WriteServiceData") && cdb.size() > 5) {
    return cdb[5] == 0 ? " 1" : " 2";
  }
  if ((operation == "GetResistData" || operation == "SetResistData") && cdb.size() > 5) {
    return cdb[5] == 0 ? " (sheet)" : " (imprinter)";
  }
  // Bytes 3 to 5 as one hex run, so bytes 01 02 03 give " 010203".
  if (operation == "ReadVendorData" && cdb.size() > 5) {
    char text[24];
    std::snprintf(text, sizeof text, " %02X%02X%02X", cdb[3], cdb[4], cdb[5]);
    return text;
  }
  if (operation == "ObjectPosition" && cdb.size() > 1) {
    // The function is the low three bits of byte 1, the same mask ObjectPosition sends; a function
    // other than feed or paper out shows as two hex digits.
    const unsigned function = cdb[1] & 0x07u;
    if (function == kPositionFeed) {
      return " (feed)";
    }
    if (function == kPositionPaperOut) {
      return " (paper out)";
    }
    std::string text(" ");
    text += Hex2(function);
    return text;
  }
  return {};
}

}  // namespace

CommandName NameOf(std::span<const std::uint8_t> cdb, bool writes) {
  // An empty CDB has no operation code to look up.
  if (cdb.empty()) {
    return {"unknown", "unknown (no CDB)"};
  }
  for (const NameEntry& entry : kNames) {
    if (entry.opcode != cdb[0]) {
      continue;
    }
    // A CDB too short for the entry's byte, or for byte 8 below, does not match that entry, and
    // the search goes on.
    if (entry.at >= 0 && (static_cast<std::size_t>(entry.at) >= cdb.size() || cdb[entry.at] != entry.value)) {
      continue;
    }
    if (entry.length >= 0 && (cdb.size() <= 8 || cdb[8] != entry.length)) {
      continue;
    }
    // The table lists register access only as a read; the data direction decides whether it is
    // shown as a write.
    if (writes && std::string_view(entry.operation) == "ReadVendorData") {
      return {"WriteVendorData", "VENDOR(FF) write register data" + Detail(entry, cdb)};
    }
    return {entry.operation, entry.text + Detail(entry, cdb)};
  }
  // An 0xFF block with a sub-command not in the table is named by its direction, with the
  // sub-command and bytes 3 to 5 in the text; this needs at least six bytes.
  if (cdb[0] == 0xFF && cdb.size() > 5) {
    // ReadVendorData and WriteVendorData send any sub-command.
    char text[48];
    std::snprintf(text, sizeof text, " %02X, parameter %02X%02X%02X", cdb[2], cdb[3], cdb[4], cdb[5]);
    return writes ? CommandName{"WriteVendorData", std::string("VENDOR(FF) write vendor data") + text}
                  : CommandName{"ReadVendorData", std::string("VENDOR(FF) read vendor data") + text};
  }
  // Shows up to the first three bytes in hex: a two-byte CDB A0 01 gives "unknown A0 01".
  std::string text = "unknown";
  for (const std::uint8_t byte : cdb.first(std::min<std::size_t>(cdb.size(), 3))) {
    text += ' ';
    text += Hex2(byte);
  }
  return {"unknown", text};
}

}  // namespace vendor
